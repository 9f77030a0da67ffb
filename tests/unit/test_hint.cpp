#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <string>

#include "core/numbers/bits.h"
#include "core/numbers/hint.h"
#include "core/numbers/real.h"
#include "number_terms.h"

using namespace numtest;

namespace {

// The explicit bit list of a numeral.
value as_list(const std::string& numeral) { return bitstr_to_bitlist(bits_of_numeral(T(numeral))); }

// Both forms of a number: the leaf and the explicit list (K has only one).
std::vector<value> forms(const std::string& numeral) {
  if (numeral == "K") return {leaf(numeral)};
  return {leaf(numeral), as_list(numeral)};
}

const value list_one = bit_list("KK", "K");          // integer 1
const value list_minus_three = bit_list("KHK", "K");  // integer -3

TEST(Hint, KindTests) {
  for (const value& v : {leaf("0"), leaf("05"), leaf("7"), leaf("K"), bit_list("K", "H")}) EXPECT_TRUE(value_is_hint(v));
  for (const value& v : {leaf("00"), leaf("001"), leaf("H"), real_from_double(1.0), bit_list("H", "K")}) {
    EXPECT_FALSE(value_is_hint(v));
  }
  for (const value& v : {leaf("K"), leaf("0"), leaf("12"), list_one}) EXPECT_TRUE(value_is_natural(v));
  for (const value& v : {leaf("05"), leaf("001"), list_minus_three, leaf("H")}) EXPECT_FALSE(value_is_natural(v));
}

TEST(Hint, ZeroSignAndParity) {
  for (const value& v : {leaf("K"), leaf("0"), bit_list("K", "K")}) EXPECT_TRUE(hint_is_zero(v));
  for (const value& v : {leaf("00"), leaf("05"), list_one, leaf("Z")}) EXPECT_FALSE(hint_is_zero(v));
  EXPECT_TRUE(hint_is_nonneg(leaf("0")));
  EXPECT_FALSE(hint_is_nonneg(leaf("05")));
  EXPECT_FALSE(hint_is_nonneg(leaf("00")));  // numb texts start with "0"
  EXPECT_TRUE(hint_is_nonneg(leaf("Z")));
  EXPECT_FALSE(hint_is_nonneg(list_minus_three));
  EXPECT_FALSE(hint_is_nonneg(bit_list("H", "K")));
  EXPECT_TRUE(hint_is_nonneg(bit_list("K", "K")));
  for (const value& v : {leaf("12"), leaf("0"), leaf("K"), bit_list("K", "K")}) EXPECT_FALSE(hint_is_odd(v));
  for (const value& v : {leaf("21"), leaf("01"), list_one, list_minus_three}) EXPECT_TRUE(hint_is_odd(v));
  EXPECT_TRUE(hint_is_odd(leaf("123456789012345678901234567890123456789012345678901")));
}

TEST(Hint, ListLength) {
  EXPECT_EQ(hint_list_length(leaf("K")), 0);
  EXPECT_EQ(hint_list_length(leaf("0")), 1);
  EXPECT_EQ(hint_list_length(leaf("5")), 4);
  EXPECT_EQ(hint_list_length(leaf("05")), 4);
  EXPECT_EQ(hint_list_length(bit_list("K", "2")), 4);
  EXPECT_EQ(hint_list_length(leaf("18446744073709551616")), 66);
}

TEST(Hint, Order) {
  struct row {
    const char* a;
    const char* b;
    bool gteq;
  } rows[] = {{"05", "03", false}, {"0", "01", true},  {"01", "0", false}, {"7", "7", true},
              {"07", "07", true},  {"10", "9", true},  {"09", "010", true}, {"K", "0", true},
              {"123456789012345678901", "123456789012345678902", false}};
  for (const auto& r : rows) {
    for (const value& a : forms(r.a)) {
      for (const value& b : forms(r.b)) {
        EXPECT_EQ(hint_gteq(a, b), r.gteq) << r.a << " >= " << r.b;
        EXPECT_EQ(hint_less(a, b), !r.gteq) << r.a << " < " << r.b;
      }
    }
  }
}

TEST(Hint, Negate) {
  value zero = leaf("0"), k = leaf("K");
  EXPECT_EQ(hint_negate(zero).c, zero.c);
  EXPECT_EQ(hint_negate(k).c, k.c);
  EXPECT_EQ(text(hint_negate(leaf("05"))), "5");
  EXPECT_EQ(text(hint_negate(leaf("5"))), "05");
  EXPECT_EQ(text(hint_negate(list_minus_three)), "3");
  EXPECT_EQ(text(hint_negate(bit_list("K", "K"))), "0");
}

TEST(Hint, FromMachineIntegers) {
  EXPECT_EQ(text(hint_from_i64(INT64_MIN)), "09223372036854775808");
  EXPECT_EQ(text(hint_from_i64(0)), "0");
  EXPECT_EQ(text(hint_from_i64(-1)), "01");
  EXPECT_EQ(text(hint_from_i64(INT64_MAX)), "9223372036854775807");
  EXPECT_EQ(text(hint_from_u64(UINT64_MAX)), "18446744073709551615");
  EXPECT_EQ(text(hint_from_u64(0)), "0");
}

TEST(Hint, ToMachineIntegersKeepTheLow64Bits) {
  struct row {
    const char* numeral;
    int64_t i64;
    uint64_t u64;
  } rows[] = {
      {"09223372036854775808", INT64_MIN, uint64_t(1) << 63},
      {"9223372036854775808", INT64_MIN, uint64_t(1) << 63},
      {"18446744073709551616", 0, 0},
      {"18446744073709551615", -1, UINT64_MAX},
      {"018446744073709551621", -5, 5},  // -(2^64 + 5)
      {"05", -5, 5},
      {"0", 0, 0},
      {"K", 0, 0},
      {"340282366920938463463374607431768211457", 1, 1},  // 2^128 + 1
  };
  for (const auto& r : rows) {
    for (const value& v : forms(r.numeral)) {
      EXPECT_EQ(hint_to_i64(v), r.i64) << r.numeral;
      EXPECT_EQ(value_to_i64(v), r.i64) << r.numeral;
      EXPECT_EQ(hint_to_u64(v), r.u64) << r.numeral;
    }
  }
  std::mt19937_64 rng(1);
  for (int i = 0; i < 2000; ++i) {
    int64_t n = static_cast<int64_t>(rng()) >> (rng() % 64);
    for (const value& v : {hint_from_i64(n), as_list(text(hint_from_i64(n)))}) {
      ASSERT_EQ(hint_to_i64(v), n);
      ASSERT_EQ(hint_to_u64(v), n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n));
    }
  }
}

TEST(Hint, ToReal) {
  EXPECT_EQ(real_value(hint_to_real(leaf("05"))), -5.0);
  EXPECT_EQ(real_value(hint_to_real(list_minus_three)), -3.0);
  EXPECT_EQ(real_value(hint_to_real(leaf("K"))), 0.0);
  EXPECT_EQ(real_value(hint_to_real(leaf("9007199254740993"))), 9007199254740992.0);
  std::string huge = "1" + std::string(400, '0');
  EXPECT_TRUE(std::isinf(real_value(hint_to_real(leaf(huge)))));
}

TEST(Hint, ToNumbAndBits) {
  struct row {
    const char* numeral;
    const char* numb;
    const char* bits;
  } rows[] = {{"0", "00", "01"},   {"5", "0017", "0b"}, {"05", "0008", "0a"}, {"1", "001", "03"},
              {"01", "000", "02"}, {"2", "004", "05"}, {"4", "0016", "09"}, {"300", "0066640", "59 02"}};
  for (const auto& r : rows) {
    for (const value& v : forms(r.numeral)) {
      EXPECT_EQ(text(hint_to_numb(v)), r.numb) << r.numeral;
    }
  }
  EXPECT_EQ(text(hint_to_numb(leaf("K"))), "00");
}

// A list that is malformed below its first cell reads as zero and never
// reaches a failed check.
TEST(Hint, MalformedListsReadAsZero) {
  value bad[] = {bit_list("KI", "K"), bit_list("KK", "Z"), apply2(leaf("J"), leaf("K"), apply1(leaf("I"), leaf("I")))};
  for (const value& v : bad) {
    EXPECT_TRUE(value_is_hint(v));
    EXPECT_TRUE(hint_is_zero(v));
    EXPECT_TRUE(hint_is_nonneg(v));
    EXPECT_FALSE(hint_is_odd(v));
    EXPECT_EQ(hint_to_i64(v), 0);
    EXPECT_EQ(S(hint_text(v)), "0");
    EXPECT_EQ(text(hint_negate(v)), "0");
    EXPECT_EQ(text(hint_to_numb(v)), "00");
    EXPECT_TRUE(hint_gteq(v, leaf("0")));
  }
  EXPECT_EQ(hint_to_u64(leaf("Z")), 0u);
  EXPECT_EQ(hint_to_u64(apply1(leaf("I"), leaf("I"))), 0u);
}

TEST(HintDeath, NonHintsFailChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(value_expect_hint(leaf("00")), pat);
  EXPECT_DEATH(value_expect_natural(leaf("05")), pat);
  EXPECT_DEATH(hint_negate(leaf("H")), pat);
  EXPECT_DEATH(hint_negate(bit_list("H", "K")), pat);
  EXPECT_DEATH(hint_negate(leaf("001")), pat);
  EXPECT_DEATH(hint_gteq(leaf("00"), leaf("001")), pat);
}

}  // namespace
