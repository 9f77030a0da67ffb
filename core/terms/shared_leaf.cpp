#include "core/terms/shared_leaf.h"
#include "core/terms/shapes.h"

cell* common_leaves[3] = {};

namespace {
// Made on first use and never freed: the leaves may be released only after
// the cell pools are gone at exit.
shared_leaf& common_leaf(int i) {
  static shared_leaf* const leaves = new shared_leaf[3]{shared_leaf(tags::yes), shared_leaf(tags::no), shared_leaf(tags::fail)};
  return leaves[i];
}
}  // namespace

value common_leaf_slow(int i) {
  const value& v = common_leaf(i).get();
  common_leaves[i] = v.c;
  return v;
}
