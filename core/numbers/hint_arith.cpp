#include "core/numbers/hint_arith.h"

#include "core/terms/annotate.h"
#include "core/numbers/bits.h"
#include "core/numbers/decimal.h"
#include "core/numbers/hint.h"
#include "support/check.h"

namespace {

str operand_text(const value& v) {
  value_expect_hint(v);
  return hint_text(v);
}

value leaf_z() { return leaf_from_cstr("Z"); }

}  // namespace

value hint_plus(value a, value b) {
  str s = dec_add_signed(operand_text(a), operand_text(b));
  dec_expect_canonical(s);
  return leaf_from_str(std::move(s));
}

value hint_dash(value a, value b) {
  str s = dec_add_signed(operand_text(a), dec_negate(operand_text(b)));
  dec_expect_canonical(s);
  return leaf_from_str(std::move(s));
}

namespace {

// The magnitude digits of a hint's text, read in place for a numeral leaf.
struct digits_view {
  str held;  // the text when it had to be built
  const unsigned char* p;
  int64_t n;
};

digits_view magnitude_digits(const value& v) {
  value_expect_hint(v);
  digits_view d;
  if (leaf_is_numeral(v.c)) {
    d.p = leaf_bytes(v.c);
    d.n = cell_leaf_size(v.c);
  } else {
    d.held = hint_text(v);
    d.p = str_bytes(d.held);
    d.n = str_len(d.held);
  }
  if (d.n > 1 && d.p[0] == '0') {
    ++d.p;
    --d.n;
  }
  return d;
}

bool is_zero_digits(const digits_view& d) { return d.n == 1 && d.p[0] == '0'; }

}  // namespace

value hint_mult(value a, value b) {
  bool negative = hint_is_nonneg(a) != hint_is_nonneg(b);
  digits_view da = magnitude_digits(a);
  if (is_zero_digits(da)) return leaf_from_cstr("0");
  digits_view db = magnitude_digits(b);
  if (is_zero_digits(db)) return leaf_from_cstr("0");
  dnat prod = nat_mul(dnat_from_msd(da.p, da.n), dnat_from_msd(db.p, db.n));
  // la + lb digit positions, of which one leading zero is dropped.
  int64_t digits = da.n + db.n;
  if (dnat_digits(prod) < digits) --digits;
  int64_t sign = negative ? 1 : 0, len = digits + sign;
  cell* c = cell_leaf_alloc(len, '0');
  unsigned char* p = leaf_bytes(c);
  if (sign) p[0] = '0';
  dnat_write_msd(prod, p + sign, digits);
  cell_leaf_finish(c, len);
  cell_set_arity(c, 1);  // annotated as a numeral: arity 1, and a fresh leaf is not pending
  return value_of(c);
}

value hint_divide(bool floor, value a, value b) {
  value_expect_natural(a);
  value_expect_natural(b);
  str q = dec_div(floor, dec_reverse(hint_text(a)), dec_reverse(hint_text(b)));
  return leaf_from_str(dec_unreverse(std::move(q)));
}

value hint_over(value a, value b) {
  bool sa = hint_is_nonneg(a), sb = hint_is_nonneg(b);
  value ma = hint_abs(std::move(a)), mb = hint_abs(std::move(b));
  if (hint_is_zero(mb)) return leaf_z();
  value q = hint_divide(sa == sb, std::move(ma), std::move(mb));
  return sa == sb ? q : hint_negate(std::move(q));
}

value hint_cent(value a, value b) {
  if (hint_is_zero(b)) return leaf_z();
  bool sa = hint_is_nonneg(a), sb = hint_is_nonneg(b);
  str ma = dec_reverse(operand_text(a)), mb = dec_reverse(operand_text(b));
  str r = dec_mod(ma, mb);
  if (sa == sb) return leaf_from_str(dec_unreverse(std::move(r)));
  if (dec_is_zero(r)) return leaf_from_cstr("0");
  return leaf_from_str(dec_unreverse(dec_sub(std::move(mb), std::move(r))));
}

value hint_powa(value a, value b) {
  if (!hint_is_nonneg(b)) return leaf_from_cstr("0");
  if (hint_is_zero(b)) return leaf_from_cstr("1");
  str eb = dec_reverse(operand_text(b));
  bool positive = hint_is_nonneg(a) || dec_is_even(eb);
  str p = dec_unreverse(dec_pow(dec_reverse(operand_text(a)), std::move(eb)));
  return leaf_from_str(positive ? std::move(p) : str_cat_text("0", p));
}
