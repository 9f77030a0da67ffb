// The ordered containers keyed by strings and numbers, all red-black trees
// (support/rbtree.h):
//
//   strset    set of str, in the str order; inserting an equal key replaces
//             the stored key by the new one
//   numbag    multiset of signed 64-bit numbers; an equal number goes after
//             the ones already present
//   ptrset    set of addresses (support/rbtree.h)
//   strmap    map str -> str; a missing key reads as the empty str
//   strmulti  multimap str -> str over the strmap node; an equal key goes
//             after the ones already present
//
// A container is one root pointer, null when empty.  Keys (and multimap
// values) passed by value are consumed.  An iterator is a node pointer, null
// at the end; `_next` is a post-increment that fails on the end iterator.
#pragma once
#include <cstdint>

#include "support/str.h"
#include "support/rbtree.h"

struct strset_node {
  str key;
  strset_node* parent;
  strset_node* left;
  strset_node* right;
  uint8_t red;
};

struct strset {
  strset_node* root = nullptr;
};

strset_node* strset_find(const strset& s, str key);
strset_node* strset_insert(strset& s, str key);
void strset_erase(strset& s, strset_node* n);
void strset_erase_range(strset& s, strset_node* first, strset_node* last);
strset strset_clone(const strset& s);
void strset_destroy(strset& s);
void strset_node_drop(strset_node*& slot);
strset_node* strset_begin(const strset& s);
strset_node* strset_next(strset_node*& it);

struct numbag_node {
  int64_t key;
  numbag_node* parent;
  numbag_node* left;
  numbag_node* right;
  uint8_t red;
};

struct numbag {
  numbag_node* root = nullptr;
};

numbag_node* numbag_insert(numbag& b, int64_t key);
void numbag_erase(numbag& b, numbag_node* n);
void numbag_destroy(numbag& b);
void numbag_node_drop(numbag_node*& slot);
numbag_node* numbag_begin(const numbag& b);
numbag_node* numbag_next(numbag_node*& it);

struct strmap_node {
  str key;
  str val;
  strmap_node* parent;
  strmap_node* left;
  strmap_node* right;
  uint8_t red;
};

struct strmap {
  strmap_node* root = nullptr;
};

struct strmulti {
  strmap_node* root = nullptr;
};

// The value slot of key; a missing key is first inserted with the empty str.
str& strmap_at(strmap& m, str key);
strmap_node* strmap_find(const strmap& m, str key);
void strmap_erase(strmap& m, strmap_node* n);
void strmap_destroy(strmap& m);
void strmap_node_drop(strmap_node*& slot);
// Releases one node's value and key and frees it, without its subtrees.
void strmap_node_free(strmap_node* n);
strmap_node* strmap_begin(const strmap& m);
strmap_node* strmap_next(strmap_node*& it);

strmap_node* strmulti_insert(strmulti& m, str key, str val);
strmap_node* strmulti_lower(const strmulti& m, str key);
strmap_node* strmulti_upper(const strmulti& m, str key);
void strmulti_erase_range(strmulti& m, strmap_node* first, strmap_node* last);
void strmulti_destroy(strmulti& m);
strmap_node* strmulti_begin(const strmulti& m);
