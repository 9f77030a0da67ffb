#include "core/terms/shared_leaf.h"

namespace {
// Made on first use and never freed: the leaves may be released only after
// the cell pools are gone at exit.
shared_leaf& common_leaf(int i) {
  static shared_leaf* const leaves = new shared_leaf[3]{shared_leaf("K"), shared_leaf("H"), shared_leaf("Z")};
  return leaves[i];
}
}  // namespace

value leaf_truth(bool b) { return common_leaf(b ? 0 : 1).get(); }
value leaf_failure() { return common_leaf(2).get(); }
