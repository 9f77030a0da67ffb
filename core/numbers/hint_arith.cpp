#include "core/numbers/hint_arith.h"

#include "core/numbers/decimal.h"
#include "core/numbers/hint.h"
#include "core/terms/shapes.h"
#include "support/check.h"

// Every core reads its operands' magnitudes as base-10^9 limbs through
// hint_magnitude (no text is parsed for a small integer, nor twice for a long
// one) and makes its result with hint_from_magnitude, which keeps the limbs
// of a long result for the next operation.

namespace {

value leaf_z() { return leaf_of_tag(tags::fail); }

// A hint operand: its sign and its magnitude (valid while the operand lives).
struct operand {
  bool nonneg;
  dnat scratch;
  const dnat* m;
  explicit operand(const value& v) {
    value_expect_hint(v);
    nonneg = hint_is_nonneg(v);
    m = &hint_magnitude(v, scratch);
  }
};

// (sa, a) + (sb, b) for signs given as "not negative".
value signed_sum(bool sa, const dnat& a, bool sb, const dnat& b) {
  if (sa == sb) return hint_from_magnitude(!sa, nat_add(a, b));
  if (nat_cmp(a, b) < 0) return hint_from_magnitude(!sb, nat_sub(b, a));
  return hint_from_magnitude(!sa, nat_sub(a, b));
}

}  // namespace

value hint_plus(value a, value b) {
  operand x(a), y(b);
  return signed_sum(x.nonneg, *x.m, y.nonneg, *y.m);
}

value hint_dash(value a, value b) {
  operand x(a), y(b);
  return signed_sum(x.nonneg, *x.m, !y.nonneg, *y.m);
}

value hint_mult(value a, value b) {
  operand x(a), y(b);
  return hint_from_magnitude(x.nonneg != y.nonneg, nat_mul(*x.m, *y.m));
}

value hint_over(value a, value b) {
  if (hint_is_zero(b)) return leaf_z();
  operand x(a), y(b);
  bool same = x.nonneg == y.nonneg;
  dnat q, r;
  nat_divmod(*x.m, *y.m, &q, &r);
  // The floor of |a| / |b| for equal signs; for different signs the
  // ceiling, negated: floor(a / b) either way.
  if (!same && !r.empty()) q = nat_add(q, dnat{1});
  return hint_from_magnitude(!same, std::move(q));
}

value hint_cent(value a, value b) {
  if (hint_is_zero(b)) return leaf_z();
  operand x(a), y(b);
  dnat r;
  nat_divmod(*x.m, *y.m, nullptr, &r);
  if (x.nonneg == y.nonneg || r.empty()) return hint_from_magnitude(false, std::move(r));
  return hint_from_magnitude(false, nat_sub(*y.m, r));
}

value hint_powa(value a, value b) {
  if (!hint_is_nonneg(b)) return leaf_from_cstr("0");
  if (hint_is_zero(b)) return leaf_from_cstr("1");
  operand x(a), e(b);
  bool odd = !e.m->empty() && ((*e.m)[0] & 1);
  bool negative = !x.nonneg && odd;
  if (e.m->size() > 2) {
    // An exponent of 10^18 or more: only 0 and 1 have a power that can be
    // held; the decimal engine keeps the general case.
    str p = dec_unreverse(dec_pow(dec_reverse(text_of_dnat(*x.m)), dec_reverse(text_of_dnat(*e.m))));
    return leaf_from_str(negative ? str_cat_text("0", p) : std::move(p));
  }
  uint64_t n = (*e.m)[0] + (e.m->size() > 1 ? uint64_t((*e.m)[1]) * dnat_base : 0);
  // Square and multiply from the exponent's top bit down.
  dnat r = *x.m;
  for (int i = 62 - __builtin_clzll(n); i >= 0; --i) {
    r = nat_mul(r, r);
    if ((n >> i) & 1) r = nat_mul(r, *x.m);
  }
  return hint_from_magnitude(negative, std::move(r));
}
