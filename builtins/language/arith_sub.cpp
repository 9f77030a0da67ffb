// dash: differences of numbers, shortening of posts, zits and arrays by a
// count, and the pair of two zits.
#include "builtins/language/arith_dispatch.h"
#include "core/numbers/fixed_arith.h"
#include "builtins/language/operands.h"
#include "core/values/zits.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

// The slice [from, from + n) of a text, or Z for a zits whose cut text does
// not balance: a bracket leaf must hold whole groups, and every reader of
// bracket data relies on that.
value text_slice(kind k, const str& t, int64_t from, int64_t n) {
  if (k == kind::zits && !zits_text_balances(str_bytes(t) + from, n)) return leaf_z();
  return arith_sequence_make(k, str_sub(t, from, n));
}

// a (post, zits or cray) shortened by the count n: a positive count drops
// from the front of a text and from the back of an array, a negative one
// from the other end; a count beyond the length gives Z.
value shorten(const value& a, kind ka, int64_t n) {
  uint64_t m = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
  if (ka == kind::cray) {
    int64_t len = cray_count(a);
    if (m > static_cast<uint64_t>(len)) return leaf_z();
    int64_t keep = len - static_cast<int64_t>(m);
    return cray_slice(a, n > 0 ? 0 : len - keep, keep);
  }
  str t = arith_sequence_text(a, ka);
  int64_t len = str_len(t);
  if (m > static_cast<uint64_t>(len)) return leaf_z();
  int64_t keep = len - static_cast<int64_t>(m);
  return text_slice(ka, t, n > 0 ? len - keep : 0, keep);
}

value dash_own(const value& a, kind ka, const value& b, kind kb) {
  if ((ka == kind::post || ka == kind::zits || ka == kind::cray) && kb == kind::hint) {
    int64_t n;
    if (!arith_count(b, &n)) return leaf_z();
    return shorten(a, ka, n);
  }
  if (ka == kind::zits && kb == kind::zits) return app_make(a, b);
  return value();
}

bool dash_small_numbs(const cell* a, const cell* b, value* out) { return numb_small_sum(a, b, true, out); }

double dash_reals(double a, double b) { return a - b; }

}  // namespace

const arith_op arith_dash = {dash_own,  fixed_dash<int64_t>, fixed_dash<__int128>, hint_dash,
                              numb_dash, dash_reals,          false,                arith_linear_cost,
                              nullptr,   dash_small_numbs};
