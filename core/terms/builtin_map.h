// The registry row of a built-in and the ordered map from names to rows.
//
// A handler computes one built-in: it takes the saturated application
// (the name leaf applied to as many arguments as the row's arity), owns and
// releases that handle, stores exactly one owned value in *out and returns
// out.
#pragma once
#include <cstdint>
#include <utility>

#include "core/terms/cell.h"
#include "support/str.h"
#include "support/rbtree.h"

using handler = value* (*)(value* out, value* app);

struct builtin {
  uint8_t arity;
  handler fn;
};

struct builtinmap_node {
  str key;
  builtin val;
  builtinmap_node* parent;
  builtinmap_node* left;
  builtinmap_node* right;
  uint8_t red;
};

struct builtinmap_traits {
  using node = builtinmap_node;
  using key_type = str;
  static int cmp(const str& k, const node* n) { return str_compare(k, n->key); }
  // A missing name reads as arity 0 and no handler.
  static node* make(str k) { return new node{std::move(k), builtin{0, nullptr}, nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }
};

// The map from names to rows (an rbtree, support/rbtree.h).
using builtinmap = rbtree<builtinmap_traits>;
