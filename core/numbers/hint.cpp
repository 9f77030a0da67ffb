#include "core/numbers/hint.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/terms/annotate.h"
#include "core/numbers/bits.h"
#include "core/numbers/decimal.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/real.h"
#include "core/terms/shapes.h"
#include "support/check.h"
#include "support/decimal8.h"

namespace {

bool is_integer_head(const cell* c) { return cell_is_bit_list_of(c, tags::yes); }

bool is_k_leaf(const cell* c) { return leaf_is_yes(c); }

bool is_zero_leaf(const cell* c) { return leaf_is(c, "0"); }

// The bitstr N = 4|v| + 2s + 1 of a hint; K and malformed values give 3.
nat hint_nat(const value& v) {
  const cell* c = v.c;
  if (is_k_leaf(c)) return nat{3};
  if (leaf_is_numeral(c)) return numeral_nat(leaf_bytes(c), leaf_size(c));
  if (cell_is_leaf(c)) return nat{3};
  return nat_of_str(value_bits(v));
}

bool negative_nat(const nat& N) { return !(N.size() == 1 && N[0] == 3) && (N[0] & 3) != 3; }

// The number of magnitude digits of a hint's numeral leaf (the text
// without its minus "0"); false for other values.
bool numeral_magnitude_length(const cell* c, int64_t* n) {
  if (!leaf_is_numeral(c)) return false;
  *n = leaf_size(c);
  if (*n > 1 && leaf_raw_bytes(c)[0] == '0') --*n;
  return true;
}

int cmp_magnitudes(const value& a, const value& b) {
  int64_t na, nb;
  if (numeral_magnitude_length(a.c, &na) && numeral_magnitude_length(b.c, &nb)) {
    // Canonical digits without leading zeros: the longer is the larger, and
    // only texts of equal length are read.
    if (na != nb) return na < nb ? -1 : 1;
    const unsigned char* pa = leaf_bytes(a.c) + (leaf_size(a.c) - na);
    const unsigned char* pb = leaf_bytes(b.c) + (leaf_size(b.c) - nb);
    int c = std::memcmp(pa, pb, static_cast<size_t>(na));
    return (c > 0) - (c < 0);
  }
  dnat sa, sb;
  return nat_cmp(hint_magnitude(a, sa), hint_magnitude(b, sb));
}

void limbs_of_u64(uint64_t m, dnat& out) {
  out.clear();
  for (; m; m /= dnat_base) out.push_back(static_cast<uint32_t>(m % dnat_base));
}

}  // namespace

const dnat& hint_magnitude(const value& v, dnat& scratch) {
  cell* c = v.c;
  int64_t small;
  if (leaf_small_int(c, &small)) {
    limbs_of_u64(small < 0 ? 0 - static_cast<uint64_t>(small) : static_cast<uint64_t>(small), scratch);
    return scratch;
  }
  if (cell_is_leaf(c) && leaf_raw_bytes(c)[0] - unsigned('0') <= 9u && !cell_numeral_word_is_small(c) &&
      leaf_is_numeral(c)) {
    auto* limbs = static_cast<dnat*>(cell_numeral_limbs(c));
    if (!limbs) {
      const unsigned char* p = leaf_bytes(c);
      int64_t n = leaf_size(c), k = 0;
      while (k < n && p[k] == '0') ++k;
      limbs = new dnat(dnat_from_msd(p + k, n - k));
      cell_numeral_limbs_store(c, limbs, false);
    }
    return *limbs;
  }
  scratch = dnat_of_text_magnitude(hint_text(v));
  return scratch;
}

value hint_from_magnitude(bool negative, dnat m) {
  if (m.size() <= 3) {
    // Below 10^27: the small integers among them are made from their value.
    unsigned __int128 x = 0;
    for (size_t i = m.size(); i-- > 0;) x = x * dnat_base + m[i];
    if (x <= static_cast<uint64_t>(INT64_MAX)) {
      int64_t v = static_cast<int64_t>(x);
      return value_of(cell_leaf_int_annotated(negative ? -v : v));
    }
  }
  int64_t digits = dnat_digits(m), sign = negative ? 1 : 0, len = digits + sign;
  cell* c = cell_leaf_alloc(len, '0');
  unsigned char* p = leaf_raw_bytes(c);
  if (static_cast<uint64_t>(len) <= numeral_small_text || static_cast<uint64_t>(len) >= cell_field_limit) {
    // Short texts, and texts too long for the length field (whose length is
    // found by scanning them), are written at once.
    dnat_write_msd(m, p + sign, digits);
    cell_leaf_finish(c, len);
    if (!cell_numeral_word_is_small(c)) cell_numeral_limbs_store(c, new dnat(std::move(m)), false);
  } else {
    cell_leaf_finish(c, len);
    // The sign and the first digit now (every kind test reads them), the
    // rest when the text is first read.
    uint32_t top = m.back();
    while (top >= 10) top /= 10;
    p[sign] = static_cast<unsigned char>('0' + top);
    cell_numeral_limbs_store(c, new dnat(std::move(m)), true);
  }
  cell_set_arity(c, 1);
  return value_of(c);
}

namespace {
void numeral_text_write(cell* c) {
  unsigned char* p = leaf_raw_bytes(c);
  const dnat& m = *static_cast<const dnat*>(cell_numeral_limbs(c));
  int64_t len = static_cast<int64_t>(cell_field(c)), sign = p[0] == '0' ? 1 : 0;
  dnat_write_msd(m, p + sign, len - sign);
  cell_numeral_word(c) &= ~int64_t(1);
}

void numeral_limbs_delete(void* limbs) { delete static_cast<dnat*>(limbs); }

// The terms layer calls back here for the limbs it holds but cannot read.
// Installed while the program starts, before any code of this file can make
// a leaf with limbs.
const bool limb_hooks_installed = [] {
  cell_numeral_limb_hooks = {numeral_text_write, numeral_limbs_delete};
  return true;
}();
}  // namespace

str hint_text(const value& v) {
  const cell* c = v.c;
  if (leaf_is_numeral(c)) return leaf_text(v);
  if (cell_is_leaf(c)) return str_from_text("0");
  return numeral_of_nat(hint_nat(v));
}

bool value_is_hint(const value& v) {
  const cell* c = v.c;
  if (!cell_is_leaf(c)) return is_integer_head(c);
  unsigned t = leaf_raw_bytes(c)[0];
  if (t == tags::yes) return true;
  if (t == '0') return leaf_raw_bytes(c)[1] != '0';
  return t >= '1' && t <= '9';
}

void value_expect_hint(const value& v) { CHECK_B(value_is_hint(v)); }

bool value_is_natural(const value& v) { return value_is_hint(v) && hint_is_nonneg(v); }

void value_expect_natural(const value& v) { CHECK_B(value_is_natural(v)); }

bool hint_is_zero(const value& v) {
  const cell* c = v.c;
  if (cell_is_leaf(c)) return is_k_leaf(c) || is_zero_leaf(c);
  if (!value_is_bit_list(v)) return false;
  str bits = value_bits(v);
  return str_len(bits) == 1 && str_bytes(bits)[0] == 3;
}

bool hint_is_nonneg(const value& v) {
  const cell* c = v.c;
  if (cell_is_leaf(c)) return is_zero_leaf(c) || leaf_raw_bytes(c)[0] != '0';
  if (!value_is_bit_list(v)) return true;
  return !negative_nat(nat_of_str(value_bits(v)));
}

bool hint_is_odd(const value& v) {
  value_expect_hint(v);
  const cell* c = v.c;
  if (leaf_is_numeral(c)) return (numeral_low128(leaf_bytes(c), leaf_size(c)) >> 2) & 1;
  return nat_bit(hint_nat(v), 2);
}

int64_t hint_list_length(const value& v) {
  value_expect_hint(v);
  const cell* c = v.c;
  int64_t n = 0;
  while (!cell_is_leaf(c)) {
    ++n;
    c = cell_right(c);
  }
  if (leaf_raw_bytes(c)[0] == tags::yes) return n;
  value end = value_of(const_cast<cell*>(c));
  return n + bitstr_length(bits_of_numeral(leaf_text(end)));
}

bool hint_gteq(const value& a, const value& b) {
  bool sa = hint_is_nonneg(a), sb = hint_is_nonneg(b);
  if (sa != sb) return sa;
  value_expect_hint(a);
  value_expect_hint(b);
  int c = cmp_magnitudes(a, b);
  return sa ? c >= 0 : c <= 0;
}

bool hint_less(const value& a, const value& b) { return !hint_gteq(a, b); }

value hint_negate(value v) {
  value_expect_hint(v);
  const cell* c = v.c;
  if (is_k_leaf(c) || is_zero_leaf(c)) return v;
  return leaf_from_str(dec_negate(hint_text(v)));
}

value hint_from_i64(int64_t n) { return value_of(cell_leaf_int(n)); }

value hint_from_u64(uint64_t n) {
  if (n <= static_cast<uint64_t>(INT64_MAX)) return hint_from_i64(static_cast<int64_t>(n));
  char buf[98];
  int len = std::snprintf(buf, sizeof buf, "%llu", static_cast<unsigned long long>(n));
  return leaf_from_bytes(buf, len);
}

uint64_t hint_to_u64(const value& v) {
  const cell* c = v.c;
  if (leaf_is_numeral(c)) return static_cast<uint64_t>(numeral_low128(leaf_bytes(c), leaf_size(c)) >> 2);
  if (!value_is_bit_list(v)) return 0;
  return nat_word_at(nat_of_str(value_bits(v)), 2);
}

int64_t hint_to_i64(const value& v) {
  bool nonneg = hint_is_nonneg(v);
  uint64_t u = hint_to_u64(v);
  return static_cast<int64_t>(nonneg ? u : 0 - u);
}

int64_t value_to_i64(const value& v) { return hint_to_i64(v); }

value hint_to_real(value v) {
  value_expect_hint(v);
  // A small integer converts at once: its nearest double, which is what
  // strtod gives for its text.
  int64_t small;
  if (leaf_small_int(v.c, &small)) return real_from_double(static_cast<double>(small));
  str t = hint_text(v);
  if (str_len(t) > 1 && str_bytes(t)[0] == '0') str_at_mut(t, 0) = '-';
  return real_from_double(std::strtod(str_chars(t), nullptr));
}

value hint_to_numb(value v) {
  value_expect_hint(v);
  nat N = hint_nat(v);
  if (N.size() == 1 && N[0] == 3) return leaf_from_cstr("00");
  // The same value with its magnitude bits moved to the integer weights.
  return dy_to_numb(dy_pack_fixed({(N[0] & 2) != 0, nat_shr(N, 2), 0}));
}

namespace {

// The magnitude of n digits (at most 38, all checked) as 128 bits: the
// first n mod 8 one by one, then eight at a time; false at a byte that is
// no digit.
bool wide_of_digits(const unsigned char* p, int64_t n, unsigned __int128* out) {
  uint64_t head = 0;
  int64_t k = n % 8;
  for (int64_t i = 0; i < k; ++i) {
    unsigned d = p[i] - unsigned('0');
    if (d > 9) return false;
    head = head * 10 + d;
  }
  unsigned __int128 m = head;
  for (; k < n; k += 8) {
    uint32_t eight;
    if (!decimal8_value(p + k, &eight)) return false;
    m = m * 100000000u + eight;
  }
  *out = m;
  return true;
}

}  // namespace

bool hint_wide_of(const cell* c, __int128* v) {
  int64_t small;
  if (leaf_small_int(c, &small)) {
    *v = small;
    return true;
  }
  // Longer than 19 bytes: the shorter texts that hold no small word are no
  // integers at all.
  if (!cell_is_leaf(c) || !tag_is_digit(leaf_raw_bytes(c)[0])) return false;
  uint64_t n = cell_field(c);
  if (n < numeral_value_only_text + 1 || n > 39) return false;
  const unsigned char* t = leaf_raw_bytes(c);
  bool negative = t[0] == '0';
  unsigned __int128 m = 0;
  if (const auto* limbs = static_cast<const dnat*>(cell_numeral_limbs(c))) {
    // Limbs are only cached for integers: read them, not a pending text.
    if (limbs->size() > 5 || (limbs->size() == 5 && limbs->back() >= 100)) return false;
    for (size_t i = limbs->size(); i-- > 0;) m = m * dnat_base + (*limbs)[i];
  } else {
    if (negative && t[1] == '0') return false;  // a numb
    int64_t digits = static_cast<int64_t>(n) - (negative ? 1 : 0);
    if (digits > 38 || !wide_of_digits(t + (negative ? 1 : 0), digits, &m)) return false;
  }
  *v = negative ? -static_cast<__int128>(m) : static_cast<__int128>(m);
  return true;
}

value hint_from_i128(__int128 v) {
  if (v >= -INT64_MAX && v <= INT64_MAX) return value_of(cell_leaf_int_annotated(static_cast<int64_t>(v)));
  unsigned __int128 m = v < 0 ? 0 - static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  char buf[48];
  char* end = buf + sizeof buf;
  char* p = decimal_u128_write(end, m);
  if (v < 0) *--p = '0';
  int64_t len = end - p;
  cell* c = cell_leaf_alloc(len, '0');
  std::memcpy(leaf_raw_bytes(c), p, static_cast<size_t>(len));
  cell_leaf_finish(c, len);
  cell_set_arity(c, 1);
  return value_of(c);
}
