// One leaf shared by the many cells of a result that a loop builds (the J,
// K and H leaves of a long list, say), instead of a new leaf per cell.  A
// reference count has 30 bits, so the leaf is replaced by a fresh one of
// the same text long before its count could run out.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/terms/shapes.h"

struct shared_leaf {
  unsigned char tag;  // the leaf's one byte (core/terms/tags.h)
  value leaf;         // made on the first get

  explicit shared_leaf(unsigned char t) : tag(t) {}
  const value& get() {
    if (!leaf.c || cell_count(leaf.c) >= (uint64_t(1) << 28)) leaf = leaf_of_tag(tag);
    return leaf;
  }
};

// The truth values "K" and "H" and the failure value "Z", which built-ins
// answer at nearly every call: one shared leaf each, a new reference per
// answer.  Nothing changes these leaves in place: they are held by their
// table as well, so an in-place writer never finds them unshared.  The
// leaves are made on first use and never freed (they may be released only
// after the cell pools are gone at exit); the common answer, while a leaf's
// count is low, takes the reference at once.
extern cell* common_leaves[3];  // K, H, Z once made
value common_leaf_slow(int i);
inline value common_leaf_get(int i) {
  cell* c = common_leaves[i];
  if (c && cell_count(c) < (uint64_t(1) << 28)) return value_of(c);
  return common_leaf_slow(i);
}
inline value leaf_truth(bool b) { return common_leaf_get(b ? 0 : 1); }
inline value leaf_failure() { return common_leaf_get(2); }
