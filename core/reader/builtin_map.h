// The registry row of a built-in and the ordered map from names to rows.
//
// A handler computes one built-in: it takes the saturated application
// (the name leaf applied to as many arguments as the row's arity), owns and
// releases that handle, stores exactly one owned value in *out and returns
// out.
#pragma once
#include <cstdint>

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

struct builtinmap {
  builtinmap_node* root = nullptr;
};

builtinmap_node* builtinmap_find(const builtinmap& m, str key);
// The row slot of key; a missing key is first inserted with arity 0 and no
// handler.
builtin& builtinmap_at(builtinmap& m, str key);
// Takes n out of the tree and frees it; the caller finds the root again
// from a node that is still in the tree.
void builtinmap_unlink(builtinmap_node* n);
void builtinmap_erase(builtinmap& m, builtinmap_node* n);
void builtinmap_destroy(builtinmap& m);
builtinmap_node* builtinmap_begin(const builtinmap& m);
builtinmap_node* builtinmap_next(builtinmap_node*& it);
