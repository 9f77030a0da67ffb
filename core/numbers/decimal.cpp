#include "core/numbers/decimal.h"

#include <algorithm>
#include <cstring>

#include "support/check.h"

namespace {

// A decrev as a value and its length in digits (len >= the significant
// digits; the rest are high zeros).
struct dlen {
  dnat v;
  int64_t len;
};

dlen read_decrev(const str& d) { return {dnat_from_lsd(str_bytes(d), str_len(d)), str_len(d)}; }

str write_decrev(const dnat& v, int64_t len) {
  str s = str_sized(len);
  dnat_write_lsd(v, str_data_mut(s), len);
  return s;
}

str write_decrev(const dlen& x) { return write_decrev(x.v, x.len); }

int64_t max3(int64_t a, int64_t b, int64_t c) { return std::max(a, std::max(b, c)); }

// Digit len - 1 of x, its top digit (0 when it is a high zero).
unsigned top_digit(const dlen& x) { return x.len ? dnat_digit_at(x.v, x.len - 1) : 0; }

// The schoolbook product: the shorter operand's digits (the first on equal
// lengths) each scale the longer one, and the shifted rows are summed.  Every
// row and every partial sum keeps its own length, so the result has
// max(la + lb - 1, la - 1 + digits(top(a) * b), digits(a * b)) digits.
dlen mul_len(const dlen& x, const dlen& y) {
  const dlen& a = y.len < x.len ? y : x;
  const dlen& b = y.len < x.len ? x : y;
  if (a.len == 0) return {dnat(), 0};
  dnat prod = nat_mul(a.v, b.v);
  int64_t top_row = dnat_digits(nat_mul_small(b.v, top_digit(a)));
  int64_t len = max3(a.len + b.len - 1, a.len - 1 + top_row, dnat_digits(prod));
  return {std::move(prod), len};
}

bool all_bytes(const str& s, int64_t from, unsigned char c) {
  const unsigned char* p = str_bytes(s);
  for (int64_t i = from; i < str_len(s); ++i) {
    if (p[i] != c) return false;
  }
  return true;
}

str reversed(const unsigned char* p, int64_t n) {
  str s = str_sized(n);
  unsigned char* q = str_data_mut(s);
  for (int64_t i = 0; i < n; ++i) q[i] = p[n - 1 - i];
  return s;
}

}  // namespace

// ---- magnitudes ------------------------------------------------------------------

str dec_reverse(str text) {
  const unsigned char* p = str_bytes(text);
  int64_t n = str_len(text), k = 0;
  while (k < n && p[k] == '0') ++k;
  return reversed(p + k, n - k);
}

str dec_unreverse(str d) {
  const unsigned char* p = str_bytes(d);
  int64_t n = str_len(d);
  while (n > 0 && p[n - 1] == '0') --n;
  if (n == 0) return str_from_text("0");
  return reversed(p, n);
}

bool dec_is_zero(str d) { return all_bytes(d, 0, '0'); }

bool dec_is_one(str d) { return str_len(d) > 0 && str_bytes(d)[0] == '1' && all_bytes(d, 1, '0'); }

str dec_pow(str base, str exponent) {
  if (dec_is_zero(exponent)) return str_from_text("1");
  if (dec_is_one(exponent)) return base;
  // Square and multiply from the exponent's top bit down: the same products
  // as halving the exponent recursively, in the same operand order.
  nat e = nat_of_dnat(read_decrev(exponent).v);
  if (e.empty()) return str_from_text("1");
  if (nat_bitlen(e) == 1) return base;
  dlen b = read_decrev(base);
  dlen r = b;
  for (int64_t i = nat_bitlen(e) - 1; i-- > 0;) {
    r = mul_len(r, r);
    if (nat_bit(e, i)) r = mul_len(b, r);
  }
  return write_decrev(r);
}

// ---- signed layer ----------------------------------------------------------------

bool dec_is_canonical(str t) {
  if (str_len(t) == 0) return false;
  const unsigned char* p = str_bytes(t);
  if (p[0] == '0') return p[1] != '0';  // p[1] is the closing NUL for "0"
  return p[0] >= '1' && p[0] <= '9';
}

void dec_expect_canonical(str t) { CHECK_B(dec_is_canonical(std::move(t))); }

static bool is_zero_text(const str& t) { return str_len(t) == 1 && str_bytes(t)[0] == '0'; }

bool dec_is_nonneg(str t) {
  dec_expect_canonical(t);
  return is_zero_text(t) || str_bytes(t)[0] != '0';
}

str dec_negate(str t) {
  dec_expect_canonical(t);
  if (is_zero_text(t)) return t;
  if (str_bytes(t)[0] == '0') return str_tail(t, 1);
  return str_cat_text("0", t);
}

dnat dnat_of_text_magnitude(const str& t) {
  const unsigned char* p = str_bytes(t);
  int64_t n = str_len(t), k = 0;
  while (k < n && p[k] == '0') ++k;
  return dnat_from_msd(p + k, n - k);
}

str text_of_dnat(const dnat& m) {
  if (m.empty()) return str_from_text("0");
  int64_t n = dnat_digits(m);
  str s = str_sized(n);
  dnat_write_msd(m, str_data_mut(s), n);
  return s;
}

str text_of_signed(bool nonneg, const dnat& m) {
  if (m.empty()) return str_from_text("0");
  int64_t n = dnat_digits(m), sign = nonneg ? 0 : 1;
  str s = str_sized(n + sign);
  unsigned char* p = str_data_mut(s);
  if (sign) p[0] = '0';
  dnat_write_msd(m, p + sign, n);
  return s;
}
