// The ordered containers that hold values (red-black trees, support/rbtree.h):
//
//   cellset   set of values in the term order (core/terms/order.h); inserting an
//             equal value assigns the new handle into the stored node
//   cellmap   map str -> value; a missing key reads as the leaf "8"
//
// A container is one root pointer, null when empty.  Keys passed by value
// are consumed.  An iterator is a node pointer, null at the end.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "support/str.h"
#include "support/rbtree.h"

struct cellset_node {
  value key;
  cellset_node* parent;
  cellset_node* left;
  cellset_node* right;
  uint8_t red;
};

struct cellset {
  cellset_node* root = nullptr;
};

cellset_node* cellset_find(const cellset& s, value key);
cellset_node* cellset_insert(cellset& s, value key);
void cellset_erase(cellset& s, cellset_node* n);
void cellset_destroy(cellset& s);
cellset_node* cellset_begin(const cellset& s);
cellset_node* cellset_next(cellset_node*& it);

struct cellmap_node {
  str key;
  value val;
  cellmap_node* parent;
  cellmap_node* left;
  cellmap_node* right;
  uint8_t red;
};

struct cellmap {
  cellmap_node* root = nullptr;
};

// A key and value taken out of a map.
struct cellmap_entry {
  str key;
  value val;
};

cellmap_node* cellmap_find(const cellmap& m, str key);
// The value slot of key; a missing key is first inserted with the leaf "8".
value& cellmap_at(cellmap& m, str key);
// The first entry whose key comes after key, or null.
cellmap_node* cellmap_upper(const cellmap& m, str key);
void cellmap_erase(cellmap& m, cellmap_node* n);
void cellmap_erase_range(cellmap& m, cellmap_node* first, cellmap_node* last);
cellmap_node* cellmap_begin(const cellmap& m);
inline cellmap_node* cellmap_end(const cellmap&) { return nullptr; }
// Post-increment: moves it to the successor and returns the node it held.
cellmap_node* cellmap_next(cellmap_node*& it);
cellmap_node* cellmap_get(cellmap_node* it);
inline bool cellmap_same(const cellmap_node* a, const cellmap_node* b) { return a == b; }
// A copy sharing every key and value with the original.
cellmap cellmap_clone(const cellmap& m);
void cellmap_destroy(cellmap& m);
void cellmap_node_drop(cellmap_node*& slot);
// Releases a detached pair: the value first, then the key.
void cellmap_entry_release(cellmap_entry e);
