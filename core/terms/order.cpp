#include "core/terms/order.h"

#include <vector>

namespace {

int leaf_order(const cell* a, const cell* b) {
  int c = bytes_compare(leaf_bytes(a), leaf_size(a), leaf_bytes(b), leaf_size(b));
  return c < 0 ? 1 : (c > 0 ? -1 : 0);
}

struct cell_pair {
  const cell* a;
  const cell* b;
};

}  // namespace

// Walks both terms in step, function parts first.  The argument parts still
// to compare wait on an explicit stack, so a term as deep as memory allows
// compares without deep native recursion; pairs of the same cell are never
// stacked.
int value_order(const cell* a, const cell* b) {
  constexpr int inline_depth = 32;
  cell_pair small[inline_depth];
  int small_used = 0;
  std::vector<cell_pair> spill;
  for (;;) {
    if (a != b) {
      bool leaf_a = cell_is_leaf(a), leaf_b = cell_is_leaf(b);
      if (leaf_a != leaf_b) return leaf_a ? 1 : -1;
      if (leaf_a) {
        if (int c = leaf_order(a, b)) return c;
      } else {
        const cell* ra = cell_right(a);
        const cell* rb = cell_right(b);
        if (ra != rb) {
          if (small_used < inline_depth) small[small_used++] = {ra, rb};
          else spill.push_back({ra, rb});
        }
        a = cell_left(a);
        b = cell_left(b);
        continue;
      }
    }
    if (!spill.empty()) {
      a = spill.back().a;
      b = spill.back().b;
      spill.pop_back();
    } else if (small_used > 0) {
      --small_used;
      a = small[small_used].a;
      b = small[small_used].b;
    } else {
      return 0;
    }
  }
}
