#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <string>

#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/real.h"
#include "number_terms.h"

using namespace numtest;

namespace {

uint64_t pattern(const value& real) { return std::bit_cast<uint64_t>(real_value(real)); }
double of_pattern(uint64_t b) { return std::bit_cast<double>(b); }

// The numb numeral of sign * 2^p (p may be far outside double range).
std::string power_numeral(bool nonneg, int64_t p) {
  str d;
  bits_set(0, nonneg, d);
  bits_set(p >= 0 ? 2 * p + 1 : -2 * p, 1, d);
  return text(dy_to_numb(d));
}

// sign * (2^p + 2^q), p > q.
std::string two_weights(bool nonneg, int64_t p, int64_t q) {
  str d;
  bits_set(0, nonneg, d);
  for (int64_t w : {p, q}) bits_set(w >= 0 ? 2 * w + 1 : -2 * w, 1, d);
  return text(dy_to_numb(d));
}

TEST(Real, LeafHoldsTheBitsUnchanged) {
  for (uint64_t b : {uint64_t(0), uint64_t(1) << 63, uint64_t(0x7FF0000000000000), uint64_t(0x7FF8000000000001),
                     uint64_t(0xFFF4000000000000), uint64_t(0x3FF0000000000000)}) {
    value r = real_from_double(of_pattern(b));
    EXPECT_EQ(leaf_tag(r), static_cast<unsigned>(' '));
    EXPECT_EQ(leaf_size(r), 9);
    EXPECT_EQ(pattern(r), b);
  }
}

TEST(Real, TextForms) {
  struct row {
    double x;
    const char* text;
  } rows[] = {
      {1.0, "+1.0000000000000000e+0000"},
      {-0.0, "-0.0000000000000000e+0000"},
      {0.1, "+1.0000000000000001e-0001"},
      {1e100, "+1.0000000000000000e+0100"},
      {of_pattern(1), "+4.9406564584124654e-0324"},
      {-1.5e300, "-1.5000000000000001e+0300"},
      {-2.5, "-2.5000000000000000e+0000"},
      {std::numeric_limits<double>::infinity(), "+inf"},
      {-std::numeric_limits<double>::infinity(), "-inf"},
  };
  for (const auto& r : rows) EXPECT_EQ(S(double_text(r.x)), r.text);
  EXPECT_EQ(text(real_to_zits(real_from_double(1.5))), "[1.500000e+00]");
  EXPECT_EQ(text(real_to_zits(real_from_double(1e100))), "[1.000000e+100]");
  EXPECT_EQ(text(real_to_zits(real_from_double(-2e-5))), "[-2.000000e-05]");
}

TEST(Real, NumbToRealTruncatesTowardZero) {
  const uint64_t nan = 0x7FF9000000000000u;
  struct row {
    std::string numb;
    uint64_t bits;
  } rows[] = {
      {"001", 0x3FF0000000000000u},
      {"0000", std::bit_cast<uint64_t>(-0.5)},
      {"00", 0},
      {power_numeral(true, 1023), 0x7FE0000000000000u},
      {power_numeral(true, 1024), nan},
      {power_numeral(false, 1024), nan},
      {power_numeral(true, -1022), 0x0010000000000000u},
      {power_numeral(true, -1023), 0x0008000000000000u},
      {power_numeral(true, -1074), 1},
      {power_numeral(false, -1074), 0x8000000000000001u},
      {power_numeral(true, -1075), nan},
      {two_weights(true, 0, -52), 0x3FF0000000000001u},
      {two_weights(true, 0, -53), 0x3FF0000000000000u},
      {two_weights(false, 0, -53), 0xBFF0000000000000u},
      {two_weights(true, -1030, -1074), 0x0000100000000001u},
      {two_weights(true, -1030, -1075), 0x0000100000000000u},
      {two_weights(true, 1023, 971), 0x7FE0000000000001u},
      {two_weights(true, 1023, 970), 0x7FE0000000000000u},
  };
  for (const auto& r : rows) EXPECT_EQ(pattern(numb_to_real(leaf(r.numb))), r.bits) << r.numb.substr(0, 40);
  EXPECT_EQ(pattern(numb_to_real(bit_list("HK", "K"))), 0x3FF0000000000000u);
}

TEST(Real, RealToNumbIsExact) {
  EXPECT_EQ(text(real_to_numb(real_from_double(1.5))), "003");
  EXPECT_EQ(text(real_to_numb(real_from_double(-2.0))), "00000");
  EXPECT_EQ(text(real_to_numb(real_from_double(-1.75))), "0005");
  EXPECT_EQ(text(real_to_numb(real_from_double(of_pattern(1)))), power_numeral(true, -1074));
  EXPECT_EQ(text(real_to_numb(real_from_double(std::ldexp(1.0, 1023)))), power_numeral(true, 1023));
  for (uint64_t b : {uint64_t(0), uint64_t(1) << 63, uint64_t(0x7FF0000000000000), uint64_t(0xFFF0000000000000),
                     uint64_t(0x7FF8000000000000), uint64_t(0x7FF0000000000001)}) {
    EXPECT_EQ(text(real_to_numb(real_from_double(of_pattern(b)))), "00") << b;
  }
}

TEST(Real, FiniteDoublesSurviveTheRoundTrip) {
  std::mt19937_64 rng(17);
  for (int i = 0; i < 100000; ++i) {
    uint64_t b = rng();
    if (i % 4 == 1) b &= 0x800FFFFFFFFFFFFFu;          // subnormals
    if (i % 4 == 2) b &= 0x83FFFFFFFFFFFFFFu;          // small exponents
    if (((b >> 52) & 0x7ff) == 0x7ff || (b << 1) == 0) continue;
    value numb = real_to_numb(real_from_double(of_pattern(b)));
    ASSERT_EQ(pattern(numb_to_real(numb)), b) << std::hex << b;
  }
}

TEST(Real, WordTermOfOne) {
  value w = real_to_word(real_from_double(1.0));
  // Walk the depth-6 tree of V pairs; leaves left to right are bits 0 to 63.
  std::string leaves;
  const cell* k = nullptr;
  std::vector<const cell*> stack{w.c};
  while (!stack.empty()) {
    const cell* c = stack.back();
    stack.pop_back();
    if (cell_is_leaf(c)) {
      leaves.push_back(static_cast<char>(leaf_bytes(c)[0]));
      if (leaf_bytes(c)[0] == 'K') {
        if (k) {
          EXPECT_EQ(k, c);  // one shared K leaf
        }
        k = c;
      }
      continue;
    }
    ASSERT_EQ(leaf_tag(cell_left(cell_left(c))), static_cast<unsigned>('V'));
    stack.push_back(cell_right(c));
    stack.push_back(cell_right(cell_left(c)));
  }
  EXPECT_EQ(leaves, std::string(52, 'H') + std::string(10, 'K') + "HH");
}

TEST(RealDeath, RangeAndKindChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(value_expect_real(leaf("5")), pat);
  EXPECT_DEATH(real_to_numb(leaf("5")), pat);
  EXPECT_DEATH(numb_to_real(leaf("5")), pat);
  EXPECT_DEATH(real_to_word(apply1(leaf("I"), leaf("I"))), pat);
}

}  // namespace
