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

// An argument of a direct form (below): a cell, borrowed, or, when c is
// null, the integer n (a small one: a numeral leaf would hold it in its
// word, see cell.h).
struct direct_arg {
  const cell* c;
  int64_t n;
};
// The integer of a direct argument: its n, or a numeral leaf's small word.
inline bool direct_int(const direct_arg& a, int64_t* v) {
  if (!a.c) {
    *v = a.n;
    return true;
  }
  return leaf_small_int(a.c, v);
}
// A built-in's direct form: its handler's work on the arguments as they
// are, without the application, for the register machine, which then need
// not make a leaf of an integer it holds in a register.  Only built-ins that
// never look at how an argument is shared have one.  True with the answer
// in *out (an owned cell, or, when c is null, the integer n); false when
// only the handler knows, which is then called as usual.
using direct_handler = bool (*)(const direct_arg* args, direct_arg* out);

struct builtin {
  uint8_t arity;
  handler fn;
  // The direct form, and the handler it stands for: a row given another
  // handler (as tests and fuzz targets do) is called as it is.
  direct_handler direct = nullptr;
  handler direct_of = nullptr;
  // Whether the built-in reaches outside the process (files, streams,
  // processes, sockets, the clock): the trace records held back are written
  // before it runs (support/fdout.h).
  bool outside = false;
  // Whether it may write memory that the program names by address, which
  // may lie in any leaf's text: its call counts as a write into a leaf's
  // text (core/terms/cell.h).
  bool writes = false;
  // The direct form of a built-in that does either is kept apart, so that
  // the machine's way to the direct forms of the others tests nothing more.
  direct_handler direct_apart = nullptr;
};
// The direct form of the row, or null; null too for one that reaches
// outside or writes through addresses, whose direct form is the second's.
inline direct_handler builtin_direct(const builtin* b) { return b->fn == b->direct_of ? b->direct : nullptr; }
inline direct_handler builtin_direct_apart(const builtin* b) {
  return b->fn == b->direct_of ? b->direct_apart : nullptr;
}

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
  static node* make(str k) { return new node{std::move(k), builtin{}, nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }
};

// The map from names to rows (an rbtree, support/rbtree.h).
using builtinmap = rbtree<builtinmap_traits>;
