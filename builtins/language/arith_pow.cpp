// powa: integer powers, numb powers to an integer exponent, real powers,
// and (with an array on the left) appending an element.
#include <cmath>
#include <utility>

#include "builtins/language/arith_dispatch.h"
#include "builtins/language/operands.h"
#include "core/numbers/bits.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

// The exponent as a machine integer when it is below 2^62 in magnitude:
// every base other than 0, 1 and -1 makes a larger power too long to hold.
bool machine_exponent(const value& b, int64_t* n) {
  if (arith_numeral_size(b) > 19) return false;
  *n = hint_to_i64(b);
  return *n < (int64_t(1) << 62) && *n > -(int64_t(1) << 62);
}

// Decimal digits of |a|^n estimated from above (a a numeral leaf, |a| >= 2,
// n >= 1).
double power_digits(const value& a, int64_t n) {
  const unsigned char* p = leaf_bytes(a.c);
  int64_t len = arith_numeral_size(a);
  if (p[0] == '0') ++p, --len;
  int64_t lead = len < 15 ? len : 15;
  double top = 0;
  for (int64_t i = 0; i < lead; ++i) top = top * 10 + (p[i] - '0');
  return (std::log10(top + 1) + static_cast<double>(len - lead)) * static_cast<double>(n) + 1;
}

// hint_powa, except that 0, 1 and -1 are raised directly and a power too
// long to hold or too costly to compute gives Z.
value powa_hints(value a, value b) {
  if (!hint_is_nonneg(b) || hint_is_zero(b)) return hint_powa(std::move(a), std::move(b));
  if (hint_is_zero(a)) return leaf_from_cstr("0");
  if (leaf_is(a.c, "1")) return leaf_from_cstr("1");
  if (leaf_is(a.c, "01")) return leaf_from_cstr(hint_is_odd(b) ? "01" : "1");
  int64_t n;
  if (!machine_exponent(b, &n)) return leaf_z();
  double digits = power_digits(a, n);
  if (!size_fits(digits, static_cast<double>(number_digit_limit))) return leaf_z();
  if (!cost_fits(cost_power(decimal_product, bits_of_digits(digits)))) return leaf_z();
  return hint_powa(std::move(a), std::move(b));
}

// The numb 2^n (the numeral leaf "004" raised to n), made by setting one
// bit.  An exponent whose bit list is longer than 60 elements gives Z, as
// does a power too long to hold or, for n >= 0, to write as a numeral
// within the limits (its digits are those of 4^n, a power of two); 2^-n is
// "00" and zeros, written without any conversion.
value power_of_two(const value& b) {
  // A numeral of more than 19 digits is 2^59 or more: no need to count.
  if (cell_is_leaf(b.c) && arith_numeral_size(b) > 19) return leaf_z();
  if (hint_list_length(b) > 60) return leaf_z();
  int64_t n = hint_to_i64(b);
  int64_t raw = n >= 0 ? 2 * n + 1 : -2 * n;
  double digits = n >= 0 ? digits_of_bits(static_cast<double>(raw)) : static_cast<double>(raw) + 1;
  if (!size_fits(digits, static_cast<double>(number_digit_limit))) return leaf_z();
  if (n >= 0 && !cost_fits(cost_power_of_two_to_numeral(static_cast<double>(raw), 0))) return leaf_z();
  str d = str_of_char(1);
  bits_set(raw, 1, d);
  return dy_to_numb(std::move(d));
}

// A numb to the power of a hint by square and multiply on the exact
// fractions: acc = a, then for each exponent bit below the top one acc is
// squared and, for a set bit, multiplied by a.
value numb_power(const value& a, const value& b) {
  if (!hint_is_nonneg(b)) return leaf_z();
  if (hint_is_zero(b)) return leaf_from_cstr("001");
  double a_bits = number_size_bits(a);
  double read = cost_numeral_to_binary(a_bits) + (cell_is_leaf(a.c) ? 0 : cost_binary_to_numeral(a_bits));
  if (!cost_fits(read)) return leaf_z();
  str base = numb_to_dyadic(arith_numeral_leaf(a));
  dy_fixed f = dy_unpack(base);
  if (f.m.empty()) return leaf_from_cstr("00");
  // 1 and -1 keep their size whatever the exponent.
  if (f.f == 0 && f.m.size() == 1 && f.m[0] == 1) return hint_is_odd(b) ? dy_to_numb(base) : leaf_from_cstr("001");
  int64_t n;
  if (!machine_exponent(b, &n)) return leaf_z();
  double bits = static_cast<double>(str_len(base)) * 8 * static_cast<double>(n);
  if (!size_fits(digits_of_bits(bits), static_cast<double>(number_digit_limit))) return leaf_z();
  if (!cost_fits(read + cost_power(binary_product, bits) + cost_binary_to_numeral(bits))) return leaf_z();
  str acc = base;
  for (int i = 62 - __builtin_clzll(static_cast<uint64_t>(n)); i >= 0; --i) {
    acc = dy_mul(acc, acc);
    if ((n >> i) & 1) acc = dy_mul(std::move(acc), base);
  }
  return dy_to_numb(std::move(acc));
}

value powa_own(const value& a, kind ka, const value& b, kind kb) {
  if (ka == kind::cray) return cray_push_back(a, b);
  if (ka == kind::numb && kb == kind::hint) {
    if (!arith_number_ok(a) || !arith_number_ok(b)) return leaf_z();
    if (leaf_is(a.c, "004")) return power_of_two(b);
    // An exponent list of more than 128 elements gives Z (reading it could
    // cost past the limit), even for the bases 1 and -1.
    if (!cell_is_leaf(b.c) && number_size_bits(b) > 128) return leaf_z();
    return numb_power(a, arith_numeral_leaf(b));
  }
  return value();
}

// Powers of machine integers by square and multiply; false on overflow.
bool powa_small(int64_t a, int64_t b, int64_t* out) {
  if (b < 0 || b == 0) {
    *out = b == 0 ? 1 : 0;
    return true;
  }
  int64_t acc = 1, base = a;
  for (;;) {
    if ((b & 1) && __builtin_mul_overflow(acc, base, &acc)) return false;
    b >>= 1;
    if (!b) break;
    if (__builtin_mul_overflow(base, base, &base)) return false;
  }
  *out = acc;
  return true;
}

double powa_reals(double a, double b) { return std::pow(a, b); }

// Integer and numb powers estimate their cost themselves, from the
// exponent's value.
double powa_cost(kind, double, double) { return 0; }

}  // namespace

const arith_op arith_powa = {powa_own,   powa_small, nullptr,   powa_hints,
                              nullptr,    powa_reals, true,      powa_cost, arith_append_extend, nullptr};
