// The ordered containers keyed by strings and numbers, all red-black trees
// (support/rbtree.h):
//
//   strset    set of str, in the str order; inserting an equal key replaces
//             the stored key by the new one
//   numbag    multiset of signed 64-bit numbers; an equal number goes after
//             the ones already present
//   strmap    map str -> str; a missing key reads as the empty str
//   strmulti  multimap str -> str over the strmap node; an equal key goes
//             after the ones already present
//
// Each is an rbtree: one root pointer, null when empty, which frees its
// nodes when it ends.  An iterator is a node pointer, null at the end;
// tree_next is a post-increment that fails on the end iterator.
#pragma once
#include <cstdint>
#include <utility>

#include "support/rbtree.h"
#include "support/str.h"

struct strset_node {
  str key;
  strset_node* parent;
  strset_node* left;
  strset_node* right;
  uint8_t red;
};

struct numbag_node {
  int64_t key;
  numbag_node* parent;
  numbag_node* left;
  numbag_node* right;
  uint8_t red;
};

struct strmap_node {
  str key;
  str val;
  strmap_node* parent;
  strmap_node* left;
  strmap_node* right;
  uint8_t red;
};

// The order of every str-keyed node layout.
template <class N>
struct str_keyed {
  using node = N;
  using key_type = str;
  static int cmp(const str& k, const N* n) { return str_compare(k, n->key); }
  static void free_node(N* n) { delete n; }  // members go value first, then key
};

struct strset_traits : str_keyed<strset_node> {
  static node* make(str&& k) { return new node{std::move(k), nullptr, nullptr, nullptr, 0}; }
  // An equal key replaces the stored one.
  static void on_equal(node* n, str&& k) { n->key = std::move(k); }
  static node* clone_node(const node* n) { return new node{n->key, nullptr, nullptr, nullptr, 0}; }
};

struct numbag_traits {
  using node = numbag_node;
  using key_type = int64_t;
  static int cmp(int64_t k, const node* n) { return k < n->key ? -1 : (k > n->key ? 1 : 0); }
  static node* make(int64_t k) { return new node{k, nullptr, nullptr, nullptr, 0}; }
  static node* clone_node(const node* n) { return new node{n->key, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }
};

struct strmap_traits : str_keyed<strmap_node> {
  static node* make(str&& k) { return new node{std::move(k), str(), nullptr, nullptr, nullptr, 0}; }
  static node* make(str k, str v) { return new node{std::move(k), std::move(v), nullptr, nullptr, nullptr, 0}; }
  // An equal key finds the entry unchanged.
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
};

// The multimap keeps the map's node and order; only its insertion differs.
struct strmulti_traits : strmap_traits {};

using strset = rbtree<strset_traits>;
using numbag = rbtree<numbag_traits>;
using strmap = rbtree<strmap_traits>;
using strmulti = rbtree<strmulti_traits>;
