// The map that holds values (a red-black tree, support/rbtree.h):
//
//   cellmap   map str -> value; a missing key reads as the leaf "8"
//
// It is an rbtree: one root pointer, null when empty, which frees its nodes
// when it ends.  An iterator is a node pointer, null at the end.
#pragma once
#include <cstdint>
#include <utility>

#include "core/terms/cell.h"
#include "support/rbtree.h"
#include "support/str.h"

struct cellmap_node {
  str key;
  value val;
  cellmap_node* parent;
  cellmap_node* left;
  cellmap_node* right;
  uint8_t red;
};

struct cellmap_traits {
  using node = cellmap_node;
  using key_type = str;
  static int cmp(const str& k, const node* n) { return str_compare(k, n->key); }
  static node* make(str&& k) { return new node{std::move(k), leaf_eight(), nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }  // the value goes first, then the key
};

using cellmap = rbtree<cellmap_traits>;

// Calls f(node) for every entry of a table in key order; f may change the
// entry's value but not the table.
template <class F>
void cellmap_each(const cellmap& table, F f) {
  for (cellmap_node* it = table.begin(); it;) f(tree_next(it));
}

// True when check(node, out) holds for every entry of a table; stops at the
// first entry in key order that fails.
template <class F, class R>
bool cellmap_every(const cellmap& table, F check, R& out) {
  for (cellmap_node* it = table.begin(); it;)
    if (!check(tree_next(it), out)) return false;
  return true;
}
