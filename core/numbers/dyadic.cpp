#include "core/numbers/dyadic.h"

#include <algorithm>
#include <bit>

#include "core/numbers/bits.h"
#include "core/terms/shapes.h"
#include "support/check.h"
#include "support/decimal8.h"
#include "support/fdout.h"

namespace {

// ---- interleaving ---------------------------------------------------------------

// Bit i of x to bit 2i.
uint64_t spread32(uint32_t x) {
  uint64_t v = x;
  v = (v | (v << 16)) & 0x0000FFFF0000FFFFull;
  v = (v | (v << 8)) & 0x00FF00FF00FF00FFull;
  v = (v | (v << 4)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v << 2)) & 0x3333333333333333ull;
  v = (v | (v << 1)) & 0x5555555555555555ull;
  return v;
}

// Bit 2i of v to bit i.
uint64_t compact64(uint64_t v) {
  v &= 0x5555555555555555ull;
  v = (v | (v >> 1)) & 0x3333333333333333ull;
  v = (v | (v >> 2)) & 0x0F0F0F0F0F0F0F0Full;
  v = (v | (v >> 4)) & 0x00FF00FF00FF00FFull;
  v = (v | (v >> 8)) & 0x0000FFFF0000FFFFull;
  v = (v | (v >> 16)) & 0x00000000FFFFFFFFull;
  return v;
}

uint64_t reverse64(uint64_t v) {
  v = ((v >> 1) & 0x5555555555555555ull) | ((v & 0x5555555555555555ull) << 1);
  v = ((v >> 2) & 0x3333333333333333ull) | ((v & 0x3333333333333333ull) << 2);
  v = ((v >> 4) & 0x0F0F0F0F0F0F0F0Full) | ((v & 0x0F0F0F0F0F0F0F0Full) << 4);
  return __builtin_bswap64(v);
}

nat spread(const nat& x) {
  nat r(2 * x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    r[2 * i] = spread32(static_cast<uint32_t>(x[i]));
    r[2 * i + 1] = spread32(static_cast<uint32_t>(x[i] >> 32));
  }
  nat_trim(r);
  return r;
}

// The even bits of x, packed.
nat compact(const nat& x) {
  nat r((x.size() + 1) / 2);
  for (size_t i = 0; i < r.size(); ++i) {
    uint64_t hi = 2 * i + 1 < x.size() ? x[2 * i + 1] : 0;
    r[i] = compact64(x[2 * i]) | (compact64(hi) << 32);
  }
  nat_trim(r);
  return r;
}

// Bits 0 to f - 1 of x in reverse order.
nat reverse_bits(const nat& x, int64_t f) {
  if (f == 0) return nat();
  size_t words = static_cast<size_t>((f + 63) / 64);
  nat r(words);
  for (size_t i = 0; i < words; ++i) r[words - 1 - i] = reverse64(i < x.size() ? x[i] : 0);
  nat_trim(r);
  return nat_shr(r, static_cast<int64_t>(64 * words) - f);
}

nat low_bits(const nat& x, int64_t f) {
  size_t words = std::min(x.size(), static_cast<size_t>((f + 63) / 64));
  nat r(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(words));
  if (f % 64 && words == static_cast<size_t>((f + 63) / 64)) r[words - 1] &= (uint64_t(1) << (f % 64)) - 1;
  nat_trim(r);
  return r;
}

// ---- the fixed form ------------------------------------------------------------------

void normalise(dy_fixed& x) {
  if (x.m.empty()) {
    x.f = 0;
    return;
  }
  if (x.f < 0) {
    x.m = nat_shl(x.m, -x.f);
    x.f = 0;
  }
  int64_t t = std::min(nat_ctz(x.m), x.f);
  if (t) {
    x.m = nat_shr(x.m, t);
    x.f -= t;
  }
}

// Both brought to the larger fraction count.
void align(dy_fixed& a, dy_fixed& b) {
  if (a.f < b.f) {
    a.m = nat_shl(a.m, b.f - a.f);
    a.f = b.f;
  } else if (b.f < a.f) {
    b.m = nat_shl(b.m, a.f - b.f);
    b.f = a.f;
  }
}

int cmp_mag(dy_fixed a, dy_fixed b) {
  align(a, b);
  return nat_cmp(a.m, b.m);
}

int raw0(const str& d) { return str_len(d) > 0 ? (str_bytes(d)[0] & 1) : 0; }

bool no_weights(const str& d) {
  const unsigned char* p = str_bytes(d);
  if (str_len(d) > 0 && (p[0] & 0xfe)) return false;
  for (int64_t i = 1; i < str_len(d); ++i) {
    if (p[i]) return false;
  }
  return true;
}

str zero_dyadic() { return str_of_char(1); }

str with_sign(str d, bool sign) {
  bits_set(0, sign ? 1 : 0, d);
  return d;
}

dy_fixed mag_of(const str& d) {
  dy_fixed x = dy_unpack(d);
  x.nonneg = true;
  return x;
}

void expect_mag(const str& d) { CHECK_B(raw0(d) == 1); }

}  // namespace

dy_fixed dy_unpack(const str& d) {
  nat raw = nat_of_str(d);
  dy_fixed x{raw0(d) == 1, nat(), 0};
  nat whole = compact(nat_shr(raw, 1));     // raw 2p + 1 -> bit p
  nat frac = nat_shr(compact(raw), 1);      // raw 2(j + 1) -> bit j, weight 2^-(j+1)
  x.f = nat_bitlen(frac);
  x.m = nat_add(nat_shl(whole, x.f), reverse_bits(frac, x.f));
  return x;
}

str dy_pack_fixed(dy_fixed x) {
  normalise(x);
  if (x.m.empty()) return zero_dyadic();
  nat whole = nat_shr(x.m, x.f);
  nat frac = reverse_bits(low_bits(x.m, x.f), x.f);
  nat raw = nat_add(nat_shl(spread(whole), 1), nat_shl(spread(frac), 2));
  if (x.nonneg) raw = nat_add(raw, nat{1});
  return str_of_nat_trimmed(raw);
}

// ---- kernel ----------------------------------------------------------------------

bool dy_is_zero(str d) { return raw0(d) == 1 && no_weights(d); }

str dy_mod_mag(bool same_sign, str a, str b) {
  expect_mag(a);
  expect_mag(b);
  CHECK_B(!no_weights(b));
  dy_fixed x = mag_of(a), y = mag_of(b);
  align(x, y);
  nat r;
  nat_divmod(x.m, y.m, nullptr, &r);
  if (!same_sign && !r.empty()) r = nat_sub(y.m, r);
  return dy_pack_fixed({true, std::move(r), x.f});
}

str dy_neg(str d) {
  if (dy_is_zero(d)) return zero_dyadic();
  bool sign = raw0(d) == 1;
  return with_sign(std::move(d), !sign);
}

namespace {

// The trace line of a signed addition of operands with sign bits sa and sb.
void note_signed_add(int sa, int sb) {
  char rec[] = {'j', 'j', 'a', 'a', static_cast<char>('0' + sa), static_cast<char>('0' + sb), '\n'};
  bug_note_bytes(rec, sizeof rec);
}

}  // namespace

str dy_add(str a, str b) {
  int sa = raw0(a), sb = raw0(b);
  note_signed_add(sa, sb);
  dy_fixed x = mag_of(a), y = mag_of(b);
  align(x, y);
  if (sa == sb) return dy_pack_fixed({sa == 1, nat_add(x.m, y.m), x.f});
  if (nat_cmp(x.m, y.m) < 0) return dy_pack_fixed({sb == 1, nat_sub(y.m, x.m), x.f});
  return dy_pack_fixed({sa == 1, nat_sub(x.m, y.m), x.f});
}

str dy_mul(str a, str b) {
  if (dy_is_zero(a) || dy_is_zero(b)) return zero_dyadic();
  dy_fixed x = dy_unpack(a), y = dy_unpack(b);
  return dy_pack_fixed({x.nonneg == y.nonneg, nat_mul(x.m, y.m), x.f + y.f});
}

str dy_mod(str a, str b) {
  CHECK_B(!dy_is_zero(b));
  bool same = raw0(a) == raw0(b);
  return dy_mod_mag(same, with_sign(std::move(a), true), with_sign(std::move(b), true));
}

value dy_to_numb(str d) {
  CHECK_B(bits_nonzero(d));
  return leaf_from_str(numeral_of_nat(nat_shl(nat_of_str(d), 1)));
}

// ---- numbs -----------------------------------------------------------------------

bool value_is_numb(const value& v) {
  const cell* c = v.c;
  if (cell_is_leaf(c)) return leaf_raw_bytes(c)[0] == '0' && leaf_raw_bytes(c)[1] == '0';
  return cell_is_bit_list_of(c, tags::no);
}

void value_expect_numb(const value& v) { CHECK_B(value_is_numb(v)); }

str numb_to_dyadic(const value& v) {
  value_expect_numb(v);
  str n = value_bits(v);
  str d;
  bits_div_small(std::move(n), 2, &d);
  return d;
}

bool numb_compare(const value& a, const value& b) {
  value_expect_numb(a);
  value_expect_numb(b);
  // Numerals of different signs are ordered by their signs alone.
  if (leaf_is_numeral(a.c) && leaf_is_numeral(b.c)) {
    bool sa = numeral_leaf_head_bit(a.c, 1), sb = numeral_leaf_head_bit(b.c, 1);
    if (sa != sb) return sb;
  }
  dy_fixed x = dy_unpack(numb_to_dyadic(a));
  dy_fixed y = dy_unpack(numb_to_dyadic(b));
  if (x.nonneg != y.nonneg) return y.nonneg;
  int c = cmp_mag(std::move(x), std::move(y));
  return y.nonneg ? c < 0 : c > 0;
}

value numb_cent(value a, value b) {
  value_expect_numb(a);
  value_expect_numb(b);
  str da = numb_to_dyadic(std::move(a)), db = numb_to_dyadic(std::move(b));
  if (dy_is_zero(db)) return leaf_of_tag(tags::fail);
  return dy_to_numb(dy_mod(std::move(da), std::move(db)));
}

value numb_dash(value a, value b) {
  value_expect_numb(a);
  value_expect_numb(b);
  value small;
  if (numb_small_sum(a.c, b.c, true, &small)) return small;
  str da = numb_to_dyadic(std::move(a)), db = numb_to_dyadic(std::move(b));
  return dy_to_numb(dy_add(std::move(da), dy_neg(std::move(db))));
}

value numb_mult(value a, value b) {
  value_expect_numb(a);
  value_expect_numb(b);
  str da = numb_to_dyadic(std::move(a)), db = numb_to_dyadic(std::move(b));
  return dy_to_numb(dy_mul(std::move(da), std::move(db)));
}

// ---- small numbs -----------------------------------------------------------------

namespace {

// A numb as its sign and magnitude m x 2^-f.
struct small_numb {
  bool nonneg;
  uint64_t m;
  int f;
};

// The small numb of a numb numeral leaf whose dyadic D is below 2^64 (at
// most 32 integer bits and 31 fraction bits, so m is below 2^63); false for
// any other value.  The numeral "00", k zeros, then the digits of R is the
// numb whose D is 2^k (2R + 1), half its bit list.
bool small_numb_of(const cell* c, small_numb* x) {
  int64_t k;
  uint64_t r;
  if (!numb_numeral_parts(c, &k, &r) || k > 63 || r >= uint64_t(1) << (63 - k)) return false;  // 2R + 1 < 2^(64 - k)
  uint64_t d = (2 * r + 1) << k;
  uint64_t whole = compact64(d >> 1);  // raw bit 2p + 1, weight 2^p, to bit p
  uint64_t frac = compact64(d) >> 1;   // raw bit 2j, weight 2^-j, to bit j - 1
  int f = frac ? 64 - std::countl_zero(frac) : 0;
  x->nonneg = (d & 1) != 0;
  x->f = f;
  x->m = (whole << f) | (f ? reverse64(frac) >> (64 - f) : 0);
  return true;
}

int ctz128(unsigned __int128 m) {
  uint64_t low = static_cast<uint64_t>(m);
  return low ? std::countr_zero(low) : 64 + std::countr_zero(static_cast<uint64_t>(m >> 64));
}

// The numeral leaf of the numb (nonneg ? 1 : -1) x m x 2^-f, for f at most
// 31 and m below 2^(33 + f), which a sum or difference of two small numbs
// is: its dyadic D, below 2^67, made as dy_pack_fixed makes it, written as
// dy_to_numb writes it.
value small_numb_leaf(bool nonneg, unsigned __int128 m, int f) {
  using u128 = unsigned __int128;
  if (m == 0) return leaf_from_bytes("00", 2);
  int t = std::min(ctz128(m), f);
  m >>= t;
  f -= t;
  uint64_t whole = static_cast<uint64_t>(m >> f);  // below 2^33
  uint64_t low = static_cast<uint64_t>(m) & ((uint64_t(1) << f) - 1);
  uint64_t frac = f ? reverse64(low) >> (64 - f) : 0;  // weight 2^-(j + 1) at bit j
  u128 d = (static_cast<u128>(spread32(static_cast<uint32_t>(whole >> 32))) << 65) |
           (static_cast<u128>(spread32(static_cast<uint32_t>(whole))) << 1) |
           (static_cast<u128>(spread32(static_cast<uint32_t>(frac))) << 2) | (nonneg ? 1 : 0);
  // D = 2^k (2R + 1) is the numeral "00", k zeros, R (nothing for R = 0).
  int k = ctz128(d);
  u128 r = d >> (k + 1);
  char buf[2 + 67 + 48];
  char* end = buf + sizeof buf;
  char* p = r ? decimal_u128_write(end, r) : end;
  p -= k + 2;
  std::memset(p, '0', static_cast<size_t>(k + 2));
  return leaf_from_bytes(p, end - p);
}

}  // namespace

bool numb_small_sum(const cell* a, const cell* b, bool negate_b, value* out) {
  small_numb x, y;
  if (!small_numb_of(a, &x) || !small_numb_of(b, &y)) return false;
  if (negate_b && y.m != 0) y.nonneg = !y.nonneg;  // zero has no negative
  note_signed_add(x.nonneg ? 1 : 0, y.nonneg ? 1 : 0);
  int f = std::max(x.f, y.f);
  __int128 p = static_cast<__int128>(x.m) << (f - x.f);
  __int128 q = static_cast<__int128>(y.m) << (f - y.f);
  __int128 s = (x.nonneg ? p : -p) + (y.nonneg ? q : -q);
  *out = small_numb_leaf(s >= 0, static_cast<unsigned __int128>(s >= 0 ? s : -s), f);
  return true;
}
