#include "core/numbers/real.h"

#include <bit>
#include <cstdio>
#include <cstring>

#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/terms/annotate.h"
#include "core/terms/shapes.h"
#include "support/check.h"
#include "support/fdout.h"

namespace {

constexpr uint64_t fraction_mask = (uint64_t(1) << 52) - 1;
constexpr uint64_t out_of_range_nan = 0x7FF9000000000000ull;

double double_of(uint64_t bits) { return std::bit_cast<double>(bits); }
uint64_t bits_of(double x) { return std::bit_cast<uint64_t>(x); }

}  // namespace

value real_from_double(double x) {
  // Made in place and annotated as the annotator would (arity 1, as every
  // data leaf): arithmetic on reals makes one at nearly every step.
  cell* c = cell_leaf_alloc(9, tags::real);
  std::memcpy(leaf_raw_bytes(c) + 1, &x, 8);
  cell_set_arity(c, 1);
  return value_of(c);
}

void value_expect_real(const value& v) { CHECK_B(leaf_tag(v) == tags::real); }

double real_value(const value& v) {
  value_expect_real(v);
  double x;
  std::memcpy(&x, leaf_bytes(v.c) + 1, 8);
  return x;
}

str double_text(double x) {
  char buf[99];
  int n = std::snprintf(buf, sizeof buf, "%+1.16e", x);
  str s = str_from_bytes(buf, n);
  if (n == 23) return str_cat(str_sub(s, 0, 21), str_cat_text("00", str_tail(s, 21)));
  if (n == 24) return str_cat(str_sub(s, 0, 21), str_cat_text("0", str_tail(s, 21)));
  return s;
}

value real_to_zits(value v) {
  double x = real_value(v);
  char buf[99];
  int n = std::snprintf(buf, sizeof buf - 2, "[%e", x);
  buf[n] = ']';
  return leaf_from_bytes(buf, n + 1);
}

value numb_to_real(value v) {
  value_expect_numb(v);
  dy_fixed x = dy_unpack(numb_to_dyadic(std::move(v)));
  if (x.m.empty()) return real_from_double(0.0);
  int64_t len = nat_bitlen(x.m);
  int64_t e = len - 1 - x.f;  // weight of the leading one
  if (e > 1023 || e < -1074) return real_from_double(double_of(out_of_range_nan));
  uint64_t sign = x.nonneg ? 0 : uint64_t(1) << 63;
  uint64_t pattern;
  if (e >= -1022) {
    // The leading one and the 52 weights below it, lower ones dropped.
    uint64_t top = len >= 53 ? nat_word_at(x.m, len - 53) : nat_word_at(x.m, 0) << (53 - len);
    pattern = (uint64_t(e + 1023) << 52) | (top & fraction_mask);
  } else {
    // Fraction bit j weighs 2^(j - 1074).
    int64_t shift = 1074 - x.f;  // m * 2^shift, truncated
    pattern = shift >= 0 ? nat_word_at(x.m, 0) << shift : nat_word_at(x.m, -shift);
    pattern &= fraction_mask;
  }
  return real_from_double(double_of(sign | pattern));
}

value real_to_numb(value v) {
  uint64_t b = bits_of(real_value(v));
  uint64_t field = (b >> 52) & 0x7ff, fraction = b & fraction_mask;
  if ((b & ~(uint64_t(1) << 63)) == 0 || field == 0x7ff) return leaf_from_cstr("00");
  dy_fixed x{(b >> 63) == 0, nat(), 0};
  if (field) {
    x.m = nat_from_u64(fraction | (uint64_t(1) << 52));
    x.f = 1075 - static_cast<int64_t>(field);
  } else {
    x.m = nat_from_u64(fraction);
    x.f = 1074;
  }
  return dy_to_numb(dy_pack_fixed(std::move(x)));
}

value real_to_word(value v) {
  uint64_t b = bits_of(real_value(v));
  value k = leaf_of_tag(tags::yes), h = leaf_of_tag(tags::no), pair = leaf_of_tag(tags::pair);
  value level[64];
  for (int i = 0; i < 64; ++i) level[i] = ((b >> i) & 1) ? k : h;
  for (int n = 64; n > 1; n /= 2) {
    for (int i = 0; i < n / 2; ++i) {
      level[i] = app_make(app_make(pair, std::move(level[2 * i])), std::move(level[2 * i + 1]));
    }
  }
  return std::move(level[0]);
}

