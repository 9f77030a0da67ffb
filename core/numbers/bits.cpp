#include "core/numbers/bits.h"

#include <algorithm>
#include <bit>
#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "core/numbers/decimal.h"
#include "core/numbers/limits.h"
#include "core/terms/shapes.h"
#include "core/terms/shared_leaf.h"
#include "support/check.h"
#include "support/decimal8.h"

// ---- limb conversions ------------------------------------------------------------

nat nat_of_str(const str& s) { return nat_from_bytes(str_bytes(s), str_len(s)); }

str str_of_nat(const nat& a, int64_t n) {
  str s = str_sized(n);
  nat_write_bytes(a, str_data_mut(s), n);
  return s;
}

str str_of_nat_trimmed(const nat& a) { return str_of_nat(a, nat_bytes_needed(a)); }

str decimal_of_nat(const nat& a) {
  dnat d = dnat_of_nat(a);
  int64_t n = dnat_digits(d);
  str s = str_sized(n);
  dnat_write_msd(d, str_data_mut(s), n);
  return s;
}

static bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

static bool starts_00(const unsigned char* t, int64_t n) { return n >= 2 && t[0] == '0' && t[1] == '0'; }

// ---- numerals ----------------------------------------------------------------------

namespace {

// The parts of a numeral text, as its first bytes tell them: "0" is zero;
// "0" and the digits of m is -m; the digits of m alone are m; "00", k
// zeros and the digits of D (none for a power of two) is a numb.
struct numeral_parts {
  enum class form { zero, positive, negative, numb } kind;
  const unsigned char* digits;
  int64_t count;  // of the digits
  int64_t zeros;  // k, of a numb
};

numeral_parts numeral_parts_of(const unsigned char* t, int64_t n) {
  CHECK_B(n >= 1);
  using form = numeral_parts::form;
  if (n == 1 && t[0] == '0') return {form::zero, t, 0, 0};
  if (!starts_00(t, n)) {
    if (t[0] == '0') return {form::negative, t + 1, n - 1, 0};
    return {form::positive, t, n, 0};
  }
  int64_t k = 0;
  while (2 + k < n && t[2 + k] == '0') ++k;
  return {form::numb, t + 2 + k, n - 2 - k, k};
}

}  // namespace

nat numeral_nat(const unsigned char* t, int64_t n) {
  numeral_parts p = numeral_parts_of(t, n);
  switch (p.kind) {
    case numeral_parts::form::zero:
      return nat{3};
    case numeral_parts::form::numb: {
      nat r;
      nat_set_bit(r, p.zeros + 1);
      if (p.count == 0) return r;
      nat R = nat_of_dnat(dnat_from_msd(p.digits, p.count));
      return nat_add(r, nat_shl(R, p.zeros + 2));
    }
    case numeral_parts::form::positive:
    case numeral_parts::form::negative:
      break;
  }
  // 4m + 3, a negative integer's with its sign element (bit 1) cleared.
  nat r = nat_shl(nat_of_dnat(dnat_from_msd(p.digits, p.count)), 2);
  if (r.empty()) r.push_back(0);
  r[0] |= p.kind == numeral_parts::form::positive ? 3 : 1;
  return r;
}

str numeral_of_nat(const nat& N) {
  CHECK_B(!N.empty());
  CHECK_B(!(N.size() == 1 && N[0] == 1));
  if (N.size() == 1 && N[0] == 2) return str_from_text("00");
  if (N.size() == 1 && N[0] == 3) return str_from_text("0");
  if (N[0] & 1) {
    str digits = decimal_of_nat(nat_shr(N, 2));
    return (N[0] & 2) ? digits : str_cat_text("0", digits);
  }
  int64_t i = nat_ctz(N);
  int64_t top = nat_bitlen(N) - 1;
  if (i == top) {
    str s = str_sized(top + 1);
    std::memset(str_data_mut(s), '0', static_cast<size_t>(top + 1));
    return s;
  }
  str digits = decimal_of_nat(nat_shr(N, i + 1));
  int64_t zeros = 2 + (i - 1);
  str s = str_sized(zeros + str_len(digits));
  unsigned char* p = str_data_mut(s);
  std::memset(p, '0', static_cast<size_t>(zeros));
  std::memcpy(p + zeros, str_bytes(digits), static_cast<size_t>(str_len(digits)));
  return s;
}

using u128 = unsigned __int128;

// Only the last 128 digits count: 10^128 is a multiple of 2^128.
static u128 low128_of_digits(const unsigned char* t, int64_t n) {
  if (n > 128) {
    t += n - 128;
    n = 128;
  }
  u128 r = 0;
  for (int64_t i = 0; i < n; ++i) r = r * 10 + dec_digit(t[i]);
  return r;
}

static u128 pow2_low128(int64_t e) { return e < 128 ? u128(1) << e : 0; }

u128 numeral_low128(const unsigned char* t, int64_t n) {
  numeral_parts p = numeral_parts_of(t, n);
  switch (p.kind) {
    case numeral_parts::form::zero:
      return 3;
    case numeral_parts::form::numb: {
      u128 r = pow2_low128(p.zeros + 1);
      if (p.count == 0) return r;
      return r + low128_of_digits(p.digits, p.count) * pow2_low128(p.zeros + 2);
    }
    case numeral_parts::form::positive:
    case numeral_parts::form::negative:
      break;
  }
  return low128_of_digits(p.digits, p.count) * 4 + (p.kind == numeral_parts::form::positive ? 3 : 1);
}

// No process holds a text of 2^47 bytes (limits.h); for one that long no
// top is bounded, which keeps the margin below under half a bit.
constexpr int64_t longest_bounded_numeral = int64_t(1) << 47;

// An upper bound of the bit length of the number that the digits t[0..d)
// spell (d <= longest_bounded_numeral), from their count and their first
// digits alone.  With F the value of the first min(d, 20) digits and e the
// count of the others, the number is below (F + 1) 10^e, so its bit length
// is at most floor(log2(F + 1) + e log2 10) + 1.  That sum is rounded, so a
// margin goes into it before the floor: 2^-24 and 2^-50 of the sum, far
// above a rounding error of a few units in the last place (even where long
// double is a double), and below half a bit for the longest texts.  The
// bound exceeds the bit length by one at most.
static int64_t digits_bitlen_bound(const unsigned char* t, int64_t d) {
  if (d == 0) return 0;
  int64_t lead = std::min<int64_t>(d, 20);
  u128 first = 0;  // up to 10^20 - 1, past 64 bits
  for (int64_t j = 0; j < lead; ++j) first = first * 10 + dec_digit(t[j]);
  constexpr long double log2_10 = 3.321928094887362347870319429489390175865L;
  long double sum = std::log2(static_cast<long double>(first + 1)) + static_cast<long double>(d - lead) * log2_10;
  long double margin = 0x1p-24L + sum * 0x1p-50L;
  return static_cast<int64_t>(std::floor(sum + margin)) + 1;
}

// An index at or above the top index of N (its end marker) of a numeral
// text, without converting its digits: +m gives N = 4m + 3 and -m gives
// 4m + 1, both with their top at bitlen(m) + 1; a numb N = 2^(k+1) +
// D 2^(k+2), whose top is at bitlen(D) + k + 1 (k + 1 without D).
static int64_t numeral_top_bound(const unsigned char* t, int64_t n) {
  if (n > longest_bounded_numeral) return INT64_MAX;
  numeral_parts p = numeral_parts_of(t, n);
  if (p.kind == numeral_parts::form::zero) return 1;  // N = 3
  return digits_bitlen_bound(p.digits, p.count) + p.zeros + 1;
}

bool numeral_bit_known(const unsigned char* t, int64_t n, int64_t i, int* bit) {
  if (i < 0) return false;
  if (i < 128) {
    *bit = static_cast<int>((numeral_low128(t, n) >> i) & 1);
    return true;
  }
  // N < 4 * 10^n + 4 < 2^(3.33 n + 3): an index from there up, the usual
  // one above a short numeral, is past the top without a closer look.
  bool far_above = static_cast<double>(i) >= 3.33 * static_cast<double>(n) + 3;
  if (!far_above && i <= numeral_top_bound(t, n)) return false;
  *bit = 0;
  return true;
}

int numeral_leaf_head_bit(const cell* c, int i) {
  const unsigned char* t = leaf_raw_bytes(c);
  int64_t n = leaf_size(c);
  bool numb = starts_00(t, n);
  if (i == 0) return !numb;
  if (!numb) return !(n > 1 && t[0] == '0');
  // A numb's text is always written: "00" and a zero is a negative numb.
  return !(n > 2 && leaf_bytes(c)[2] == '0');
}

// ---- list view of a bitstr -----------------------------------------------------------

bool bitstr_is_valid(str s) { return str_len(s) > 0 && str_bytes(s)[str_len(s) - 1] != 0; }

bool bitstr_is_numeral(str s) { return bitstr_is_valid(s) && !(str_len(s) == 1 && str_bytes(s)[0] == 1); }

// Index of the marker of a valid bitstr.
static int64_t marker_of(const str& s) {
  int64_t n = str_len(s);
  unsigned last = str_bytes(s)[n - 1];
  return 8 * (n - 1) + (31 - std::countl_zero(last));
}

int64_t bitstr_length(str s) {
  CHECK_B(bitstr_is_valid(s));
  return marker_of(s);
}

static int raw_bit(const str& s, int64_t i) {
  if (i < 0 || i / 8 >= str_len(s)) return 0;
  return (str_bytes(s)[i / 8] >> (i % 8)) & 1;
}

value bitstr_to_bitlist(str s) {
  CHECK_B(bitstr_is_valid(s));
  int64_t n = marker_of(s);
  shared_leaf j(tags::list), k(tags::yes), h(tags::no);
  value acc = leaf_of_tag(tags::yes);
  for (int64_t i = n; i-- > 0;) {
    acc = apply2(j.get(), raw_bit(s, i) ? k.get() : h.get(), std::move(acc));
  }
  return acc;
}

str bitstr_to_numeral(str s) {
  s = bits_trim(std::move(s));
  CHECK_B(bitstr_is_numeral(s));
  return numeral_of_nat(nat_of_str(s));
}

value bitstr_to_value(str s) {
  s = bits_trim(std::move(s));
  if (str_len(s) == 1 && str_bytes(s)[0] == 1) return leaf_of_tag(tags::yes);
  return leaf_from_str(bitstr_to_numeral(std::move(s)));
}

str bits_of_numeral(str t) { return str_of_nat_trimmed(numeral_nat(str_bytes(t), str_len(t))); }

// ---- values --------------------------------------------------------------------

bool cell_is_bit_cell(const cell* c) {
  if (!cell_is_list_cell(c)) return false;
  unsigned b = leaf_tag(cell_right(cell_left(c)));
  return b == tags::yes || b == tags::no;
}

// Every byte a decimal digit, eight at a time: with x = byte ^ '0', a digit
// gives x < 10, and x + 0x76 keeps the top bit clear exactly then (no carry
// leaves a byte, as x < 0x80 is tested as well).  Operands of the arithmetic
// built-ins are checked this way at every call.
bool leaf_is_numeral(const cell* c) {
  if (!cell_is_leaf(c) || !is_digit(leaf_raw_bytes(c)[0])) return false;
  // Cached limbs are only attached to checked numerals (hint_magnitude).
  if (!cell_numeral_word_is_small(c) && cell_numeral_word(c) != 0) return true;
  int64_t n = leaf_size(c), i = 0;
  const unsigned char* t = leaf_bytes(c);
  constexpr uint64_t zeros = 0x3030303030303030, bias = 0x7676767676767676, tops = 0x8080808080808080;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, t + i, 8);
    uint64_t x = w ^ zeros;
    if ((x | (x + bias)) & tops) return false;
  }
  for (; i < n; ++i)
    if (!is_digit(t[i])) return false;
  return true;
}

bool value_is_bit_list(const value& v) {
  if (cell_is_leaf(v.c)) {
    unsigned t = leaf_tag(v);
    return t == tags::yes || is_digit(t);
  }
  return cell_is_bit_cell(v.c);
}

void value_expect_bit_list(const value& v) { CHECK_B(value_is_bit_list(v)); }

namespace {
enum class walk_result { ok, bad };

// Walks a list from cell c, appending its elements to acc (when not null) and
// counting them in *n; *end receives the final leaf.  Refuses a cell of any
// other shape and a final leaf that is neither K nor a numeral.
walk_result walk_list(const cell* c, nat* acc, int64_t* n, const cell** end) {
  int64_t count = 0;
  while (!cell_is_leaf(c)) {
    if (!cell_is_bit_cell(c)) return walk_result::bad;
    if (acc && leaf_tag(cell_right(cell_left(c))) == tags::yes) nat_set_bit(*acc, count);
    ++count;
    c = cell_right(c);
  }
  *n = count;
  *end = c;
  return (leaf_raw_bytes(c)[0] == tags::yes || leaf_is_numeral(c)) ? walk_result::ok : walk_result::bad;
}

// The bitstr of a list whose walk succeeded.
str list_bits(nat acc, int64_t n, const cell* end) {
  if (leaf_raw_bytes(end)[0] == tags::yes) {
    nat_set_bit(acc, n);
    return str_of_nat_trimmed(acc);
  }
  nat tail = numeral_nat(leaf_bytes(end), leaf_size(end));
  return str_of_nat_trimmed(nat_add(acc, nat_shl(tail, n)));
}

// The zero of the number kind that a list's first element names.
str zero_bits_of(const cell* c) {
  bool numb = cell_is_leaf(c) ? starts_00(leaf_bytes(c), leaf_size(c)) : leaf_tag(cell_right(cell_left(c))) == tags::no;
  return str_of_char(numb ? 2 : 3);
}
}  // namespace

bool value_is_number_list(const value& v) {
  if (!value_is_bit_list(v)) return false;
  int64_t n;
  const cell* end;
  return walk_list(v.c, nullptr, &n, &end) == walk_result::ok;
}

bool value_bits_checked(const value& v, str* out) {
  if (!value_is_bit_list(v)) return false;
  nat acc;
  int64_t n;
  const cell* end;
  if (walk_list(v.c, out ? &acc : nullptr, &n, &end) != walk_result::ok) return false;
  if (out) *out = list_bits(std::move(acc), n, end);
  return true;
}

str value_bits(const value& v) {
  value_expect_bit_list(v);
  str bits;
  if (value_bits_checked(v, &bits)) return bits;
  // Malformed below the first cell: read as the zero of its kind.
  return zero_bits_of(v.c);
}

str value_numeral(const value& v) {
  if (leaf_is_numeral(v.c)) return leaf_text(v);
  str bits = value_bits(v);
  if (str_len(bits) == 1 && str_bytes(bits)[0] == 1) return str_from_text("K");
  return bitstr_to_numeral(std::move(bits));
}

value numeral_head(str t) {
  const unsigned char* p = str_bytes(t);
  return leaf_of_tag(starts_00(p, str_len(t)) ? tags::no : tags::yes);
}

namespace {

// m div 2^k for k from 1 to 64, in decimal.
dnat dnat_shr(dnat m, int64_t k) {
  while (k > 0) {
    int64_t step = k > 30 ? 30 : k;
    nat_divmod_small(m, uint32_t(1) << step, &m);
    k -= step;
  }
  return m;
}

// The tail of a numeral computed on its decimal digits, without converting
// the number to binary.  Returns false where that does not apply (a text
// with non-digits, or a negative integer with 64 or more trailing zero bits).
bool numeral_tail_decimal(const str& t, str* out) {
  const unsigned char* p = str_bytes(t);
  int64_t n = str_len(t);
  for (int64_t i = 0; i < n; ++i) {
    if (!is_digit(p[i])) return false;
  }
  if (starts_00(p, n)) {
    if (n == 2) return false;  // one element: the caller gives K
    if (p[2] == '0') {
      // "00" + k zeros + R: one zero fewer.
      *out = str_cat_text("00", str_tail(t, 3));
      return true;
    }
    // [0, 1, bits of R]: the tail is the integer of sign R mod 2 and
    // magnitude R div 2.
    dnat r = dnat_from_msd(p + 2, n - 2), half;
    nat_divmod_small(r, 2, &half);
    *out = text_of_signed(dnat_is_odd(r), half);
    return true;
  }
  if (n == 1 && p[0] == '0') return false;
  if (p[0] != '0') {
    // +m = [1, 1, bits of m]: the tail is the integer of sign m mod 2 and
    // magnitude m div 2.
    dnat m = dnat_from_msd(p, n), half;
    nat_divmod_small(m, 2, &half);
    *out = text_of_signed(dnat_is_odd(m), half);
    return true;
  }
  // -m = [1, 0, bits of m]: the tail [0, bits of m] is a numb whose numeral
  // is "00", c zeros (c trailing zero bits of m), then m div 2^(c + 1).
  uint64_t low = static_cast<uint64_t>(numeral_low128(p + 1, n - 1) >> 2);
  if (low == 0) return false;
  int64_t c = std::countr_zero(low);
  dnat q = dnat_shr(dnat_from_msd(p + 1, n - 1), c + 1);
  str zeros = str_sized(2 + c);
  std::memset(str_data_mut(zeros), '0', static_cast<size_t>(2 + c));
  *out = q.empty() ? zeros : str_cat(zeros, text_of_dnat(q));
  return true;
}

}  // namespace

value numeral_tail(str t) {
  str fast;
  if (numeral_tail_decimal(t, &fast)) return leaf_from_str(std::move(fast));
  // Converted into binary and back: a numeral too long for that within the
  // limits has the tail Z.
  double bits = bits_of_digits(static_cast<double>(str_len(t)));
  if (!cost_fits(cost_numeral_to_binary(bits) + cost_binary_to_numeral(bits))) return leaf_of_tag(tags::fail);
  nat N = numeral_nat(str_bytes(t), str_len(t));
  if (N.size() == 1 && (N[0] == 2 || N[0] == 3)) return leaf_of_tag(tags::yes);
  return leaf_from_str(numeral_of_nat(nat_shr(N, 1)));
}

value numeral_leaf_head(const cell* d) {
  return leaf_of_tag(starts_00(leaf_bytes(d), leaf_size(d)) ? tags::no : tags::yes);
}

value numeral_leaf_tail(const cell* d) {
  uint64_t n;
  if (numeral_small_bits(d, &n)) return small_bits_value(n >> 1);
  return numeral_tail(leaf_text(value_of(const_cast<cell*>(d))));
}

bool int_small_bits(int64_t v, uint64_t* n) {
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  if (m >= uint64_t(1) << 62) return false;
  *n = 4 * m + (v < 0 ? 1 : 3);  // [1, sign, bits of |v| below its top]
  return true;
}

bool numb_numeral_parts(const cell* d, int64_t* k, uint64_t* r) {
  if (!cell_is_leaf(d)) return false;
  const unsigned char* t = leaf_bytes(d);
  int64_t size = leaf_size(d);
  if (!starts_00(t, size)) return false;
  int64_t i = 2;
  while (i < size && t[i] == '0') ++i;
  *k = i - 2;
  if (size - i > 19) return false;
  uint64_t digits = 0;
  for (; i < size; ++i) {
    if (!is_digit(t[i])) return false;
    digits = digits * 10 + (t[i] - '0');
  }
  *r = digits;
  return true;
}

// N = 2^(k + 1) (2R + 1) for a numb.
bool numeral_small_bits(const cell* d, uint64_t* n) {
  int64_t v;
  if (leaf_small_int(d, &v)) return int_small_bits(v, n);
  int64_t k;
  uint64_t r;
  if (!numb_numeral_parts(d, &k, &r) || k > 62 || r >= uint64_t(1) << (62 - k)) return false;  // 2R + 1 < 2^(63 - k)
  *n = (2 * r + 1) << (k + 1);
  return true;
}

// N = 4m + 3 is m, N = 4m + 1 is -m.
bool small_bits_int(uint64_t n, int64_t* v) {
  if (!(n & 1) || n < 3) return false;
  int64_t m = static_cast<int64_t>(n >> 2);
  *v = (n & 2) ? m : -m;
  return true;
}

value small_bits_value(uint64_t n) {
  int64_t v;
  if (small_bits_int(n, &v)) return value_of(cell_leaf_int(v));
  if (n == 1) return leaf_of_tag(tags::yes);
  int z = std::countr_zero(n);  // k + 1
  uint64_t r = z < 63 ? n >> (z + 1) : 0;
  char buf[2 + 63 + 24];
  char* end = buf + sizeof buf;
  char* p = r ? decimal_u64_write(end, r, 1) : end;
  p -= z + 1;
  std::memset(p, '0', static_cast<size_t>(z + 1));
  return leaf_from_bytes(p, end - p);
}

// ---- naturals ------------------------------------------------------------------

int bits_get(int64_t i, str n) {
  CHECK_B(i >= 0);
  return raw_bit(n, i);
}

// A copy of s grown with zero bytes to at least n bytes.
static str grown(const str& s, int64_t n) {
  if (str_len(s) >= n) return s;
  str r = str_sized(n);
  unsigned char* p = str_data_mut(r);
  if (str_len(s)) std::memcpy(p, str_bytes(s), static_cast<size_t>(str_len(s)));
  std::memset(p + str_len(s), 0, static_cast<size_t>(n - str_len(s)));
  return r;
}

void bits_set(int64_t i, int bit, str& n) {
  CHECK_B(i >= 0);
  if (str_len(n) <= i / 8) n = grown(n, i / 8 + 1);
  unsigned char& b = str_data_mut(n)[i / 8];
  unsigned char m = static_cast<unsigned char>(1u << (i % 8));
  b = bit ? (b | m) : (b & ~m);
}

str bits_trim(str n) {
  int64_t len = str_len(n);
  const unsigned char* p = str_bytes(n);
  int64_t k = len;
  while (k > 0 && p[k - 1] == 0) --k;
  if (k == len) return n;
  return str_sub(n, 0, k);
}

bool bits_is_zero(str n) {
  const unsigned char* p = str_bytes(n);
  for (int64_t i = 0; i < str_len(n); ++i) {
    if (p[i]) return false;
  }
  return true;
}

bool bits_nonzero(str n) { return !bits_is_zero(std::move(n)); }

int64_t bits_div_small(str n, int64_t d, str* quotient) {
  CHECK_B(d >= 1);
  nat q;
  uint64_t r = nat_divmod_small(nat_of_str(n), static_cast<uint64_t>(d), &q);
  if (quotient) *quotient = str_of_nat(q, str_len(n));
  return static_cast<int64_t>(r);
}

// ---- 64-bit helpers ------------------------------------------------------------

