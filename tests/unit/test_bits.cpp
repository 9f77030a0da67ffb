#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/numbers/bits.h"
#include "number_terms.h"

using namespace numtest;

namespace {

struct numeral_row {
  const char* numeral;
  const char* hex;
  const char* list;  // elements, 1 and 0
};

const numeral_row numeral_rows[] = {
    {"0", "03", "1"},          {"00", "02", "0"},         {"1", "07", "11"},
    {"5", "17", "1110"},       {"01", "05", "10"},        {"05", "15", "1010"},
    {"300", "b3 04", "1100110100"}, {"000", "04", "00"},  {"0000", "08", "000"},
    {"001", "06", "01"},       {"002", "0a", "010"},      {"0001", "0c", "001"},
    {"00100", "92 01", "01001001"},
};

std::string kh_of(const std::string& list) {
  std::string r;
  for (char c : list) r.push_back(c == '1' ? 'K' : 'H');
  return r;
}

TEST(Bits, NumeralRowsConvertBothWays) {
  for (const auto& r : numeral_rows) {
    SCOPED_TRACE(r.numeral);
    str bits = hex(r.hex);
    EXPECT_EQ(to_hex(bits_of_numeral(T(r.numeral))), r.hex);
    EXPECT_EQ(S(bitstr_to_numeral(bits)), r.numeral);
    EXPECT_EQ(text(bitstr_to_value(bits)), r.numeral);
    std::string list = r.list;
    ASSERT_EQ(bitstr_length(bits), static_cast<int64_t>(list.size()));
    for (size_t i = 0; i < list.size(); ++i) EXPECT_EQ(bits_get(static_cast<int64_t>(i), bits), list[i] - '0');
    // The explicit list reads back to the same bits and numeral.
    value explicit_list = bitstr_to_bitlist(bits);
    EXPECT_EQ(to_hex(value_bits(explicit_list)), r.hex);
    EXPECT_EQ(S(value_numeral(explicit_list)), r.numeral);
    EXPECT_EQ(to_hex(value_bits(leaf(r.numeral))), r.hex);
    EXPECT_EQ(S(value_numeral(bit_list(kh_of(list), "K"))), r.numeral);
  }
}

TEST(Bits, EmptyListIsTheLeafK) {
  EXPECT_EQ(text(bitstr_to_value(hex("01"))), "K");
  EXPECT_EQ(text(bitstr_to_value(hex("01 00"))), "K");
  EXPECT_EQ(S(value_numeral(leaf("K"))), "K");
  EXPECT_EQ(to_hex(value_bits(leaf("K"))), "01");
  EXPECT_EQ(bitstr_length(hex("01")), 0);
  EXPECT_FALSE(bitstr_is_numeral(hex("01")));
  EXPECT_TRUE(bitstr_is_numeral(hex("02")));
  EXPECT_FALSE(bitstr_is_valid(str()));
  EXPECT_FALSE(bitstr_is_valid(hex("05 00")));
  EXPECT_EQ(text(bitstr_to_bitlist(hex("01"))), "K");
}

TEST(Bits, ListsEndingInNumeralsAppendTheirElements) {
  EXPECT_EQ(to_hex(value_bits(bit_list("KH", "K"))), "05");
  EXPECT_EQ(to_hex(value_bits(bit_list("K", "5"))), "2f");  // [1, 1, 1, 1, 0]
  EXPECT_EQ(S(value_numeral(bit_list("K", "5"))), "11");
  // A cat across a byte boundary.
}

TEST(Bits, NumeralHeadAndTail) {
  struct row {
    const char* numeral;
    const char* head;
    const char* tail;
  } rows[] = {{"05", "K", "002"}, {"001", "H", "0"}, {"0", "K", "K"},   {"00", "H", "K"},
              {"5", "K", "2"},    {"1", "K", "0"},   {"01", "K", "00"}, {"0012", "H", "06"},
              {"000", "H", "00"}, {"0000", "H", "000"}, {"0001", "H", "001"}};
  for (const auto& r : rows) {
    SCOPED_TRACE(r.numeral);
    EXPECT_EQ(text(numeral_head(T(r.numeral))), r.head);
    EXPECT_EQ(text(numeral_tail(T(r.numeral))), r.tail);
  }
}

TEST(Bits, NaturalOperations) {
  str q;
  EXPECT_EQ(bits_div_small(hex("ff"), 2, &q), 1);
  EXPECT_EQ(to_hex(q), "7f");
  EXPECT_EQ(bits_div_small(hex("01"), 10, &q), 1);
  EXPECT_EQ(to_hex(q), "00");
  EXPECT_EQ(bits_div_small(hex("00 01"), 3, &q), 1);  // 256 = 3 * 85 + 1, not trimmed
  EXPECT_EQ(to_hex(q), "55 00");
  EXPECT_EQ(to_hex(bits_trim(hex("05 00 00"))), "05");
  EXPECT_EQ(str_len(bits_trim(hex("00 00"))), 0);
  EXPECT_TRUE(bits_is_zero(str()));
  EXPECT_TRUE(bits_is_zero(hex("00 00")));
  EXPECT_TRUE(bits_nonzero(hex("00 01")));
  EXPECT_EQ(bits_get(9, hex("00 02")), 1);
  EXPECT_EQ(bits_get(100, hex("ff")), 0);
}

// Results keep the lengths that the bit-by-bit definitions give them.
TEST(Bits, ArithmeticResultLengths) {
  str s = hex("01");
  bits_set(17, 1, s);
  EXPECT_EQ(to_hex(s), "01 00 02");
  bits_set(0, 0, s);
  bits_set(30, 0, s);
  EXPECT_EQ(to_hex(s), "00 00 02 00");
}

TEST(Bits, SetDoesNotDisturbOtherHolders) {
  str a = hex("01");
  str b = a;
  bits_set(3, 1, b);
  EXPECT_EQ(to_hex(a), "01");
  EXPECT_EQ(to_hex(b), "09");
}

// ---- malformed and long lists ------------------------------------------------

TEST(Bits, CheckingReaderRefusesMalformedLists) {
  struct row {
    value v;
    bool ok;
    const char* bits;  // value_bits: the zero of the kind when malformed
  } rows[] = {
      {bit_list("KH", "K"), true, "05"},
      {bit_list("K", "5"), true, "2f"},
      {leaf("17"), true, "47"},
      {leaf("K"), true, "01"},
      {bit_list("KI", "K"), false, "03"},       // element not a boolean
      {bit_list("KH", "Z"), false, "03"},       // end neither K nor numeral
      {bit_list("HK", "5x"), false, "02"},      // end with a non-digit byte
      {leaf("5x"), false, "03"},
      {leaf("00x"), false, "02"},
      {apply2(leaf("J"), leaf("K"), apply1(leaf("I"), leaf("K"))), false, "03"},
      {apply2(leaf("J"), leaf("K"), apply2(leaf("V"), leaf("K"), leaf("K"))), false, "03"},
      {apply2(leaf("J"), leaf("H"), apply2(leaf("J"), apply1(leaf("K"), leaf("K")), leaf("K"))), false, "02"},
  };
  for (auto& r : rows) {
    str out;
    EXPECT_EQ(value_bits_checked(r.v, &out), r.ok);
    EXPECT_EQ(value_is_number_list(r.v), r.ok);
    if (r.ok) {
      EXPECT_EQ(to_hex(out), r.bits);
    }
    EXPECT_EQ(to_hex(value_bits(r.v)), r.bits);
  }
  EXPECT_FALSE(value_is_number_list(leaf("Z")));
  EXPECT_FALSE(value_is_number_list(apply1(leaf("I"), leaf("K"))));
  EXPECT_FALSE(value_bits_checked(leaf("H"), nullptr));
}

TEST(Bits, ValueIsBitListLooksAtTheFirstCellOnly) {
  EXPECT_TRUE(value_is_bit_list(leaf("K")));
  EXPECT_TRUE(value_is_bit_list(leaf("7")));
  EXPECT_TRUE(value_is_bit_list(bit_list("H", "Z")));
  EXPECT_FALSE(value_is_bit_list(bit_list("I", "K")));
  EXPECT_FALSE(value_is_bit_list(leaf("H")));
  EXPECT_FALSE(value_is_bit_list(apply2(leaf("V"), leaf("K"), leaf("K"))));
  EXPECT_FALSE(value_is_bit_list(apply1(leaf("J"), leaf("K"))));
}

TEST(Bits, LongListsAreWalkedWithoutRecursion) {
  const int64_t n = 2000000;
  value list = long_list(n);
  EXPECT_TRUE(value_is_number_list(list));
  str bits = value_bits(list);
  EXPECT_EQ(bitstr_length(bits), n);
  // Elements alternate K, H from the end of the list.
  EXPECT_EQ(bits_get(n - 1, bits), 1);
  EXPECT_EQ(bits_get(n - 2, bits), 0);
  value again = bitstr_to_bitlist(bits);
  EXPECT_TRUE(str_eq(value_bits(again), bits));
}

// ---- agreement with an independent conversion ---------------------------------

// Binary digits (least significant first) of a decimal text, by repeated
// halving of the digit string.
std::vector<int> ref_binary(std::string dec) {
  std::vector<int> bits;
  while (!(dec.empty() || dec == "0")) {
    std::string half;
    int carry = 0;
    for (char c : dec) {
      int x = carry * 10 + (c - '0');
      if (!half.empty() || x / 2) half.push_back(static_cast<char>('0' + x / 2));
      carry = x % 2;
    }
    bits.push_back(carry);
    dec = half.empty() ? "0" : half;
  }
  return bits;
}

std::string random_digits(std::mt19937_64& rng, int n) {
  std::string s(1, static_cast<char>('1' + rng() % 9));
  while (static_cast<int>(s.size()) < n) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

TEST(Bits, BigNumeralsAgreeWithRepeatedHalving) {
  std::mt19937_64 rng(7);
  for (int len : {1, 19, 20, 40, 300, 433, 900, 2000}) {
    std::string m = random_digits(rng, len);
    std::vector<int> mb = ref_binary(m);
    // +m: [1, 1, bits of m below its top]; -m: [1, 0, ...];
    // "00" + "00" + m: [0, 0, 0, 1, bits of m below its top].
    struct form {
      std::string numeral;
      std::vector<int> head;
    } forms[] = {{m, {1, 1}}, {"0" + m, {1, 0}}, {"0000" + m, {0, 0, 0, 1}}};
    for (const auto& f : forms) {
      SCOPED_TRACE(f.numeral.substr(0, 30));
      str bits = bits_of_numeral(T(f.numeral));
      ASSERT_EQ(bitstr_length(bits), static_cast<int64_t>(f.head.size() + mb.size() - 1));
      for (size_t i = 0; i < f.head.size(); ++i) ASSERT_EQ(bits_get(static_cast<int64_t>(i), bits), f.head[i]);
      for (size_t i = 0; i + 1 < mb.size(); ++i) {
        ASSERT_EQ(bits_get(static_cast<int64_t>(f.head.size() + i), bits), mb[i]) << i;
      }
      EXPECT_EQ(S(bitstr_to_numeral(bits)), f.numeral);
    }
  }
}

TEST(Bits, TailAgreesWithDroppingTheFirstElement) {
  std::mt19937_64 rng(11);
  for (int i = 0; i < 400; ++i) {
    std::string m = random_digits(rng, 1 + static_cast<int>(rng() % 60));
    if (i % 4 == 0) {
      // Many trailing zero bits, up to and beyond one machine word.
      nat x = nat_shl(nat_of_dnat(dnat_from_msd(reinterpret_cast<const unsigned char*>(m.data()), 3)), i % 90);
      m = S(decimal_of_nat(x));
    }
    std::string zeros(rng() % 4, '0');
    for (const std::string& numeral : {m, "0" + m, "00" + zeros + m, "00" + zeros}) {
      str bits = bits_of_numeral(T(numeral));
      str dropped;
      bits_div_small(bits, 2, &dropped);
      std::string expect = bitstr_length(bits) == 1 ? "K" : S(bitstr_to_numeral(dropped));
      EXPECT_EQ(text(numeral_tail(T(numeral))), expect) << numeral;
    }
  }
}

// A number whose bitstr N is below 2^64 is held as N in a word, exactly
// then, and its head and tail made from that word are the text's; so are
// those of a numeral leaf past it.  Numerals of every form, around the
// bounds: integers of magnitude near 2^62 and 2^63, numbs with 19 and 20
// digits after their zeros and with up to 70 zeros.
TEST(Bits, NumbersOfAWordTakeTheirTailFromIt) {
  std::mt19937_64 rng(62);
  std::vector<std::string> ms = {"1", "2", "3", "4611686018427387903", "4611686018427387904",
                                 "9223372036854775807", "9223372036854775808", "18446744073709551615",
                                 "1152921504606846975", "1152921504606846976", "2305843009213693951"};
  for (int i = 0; i < 300; ++i) ms.push_back(random_digits(rng, 1 + static_cast<int>(rng() % 21)));
  for (const std::string& m : ms) {
    for (int zeros : {0, 1, 3, 40, 61, 62, 63, 70}) {
      for (const std::string& numeral : {m, "0" + m, "00" + std::string(zeros, '0') + m, "00" + std::string(zeros, '0')}) {
        SCOPED_TRACE(numeral);
        value leaf_value = leaf(numeral);
        str bits = bits_of_numeral(T(numeral));
        uint64_t n;
        bool small = numeral_small_bits(leaf_value.c, &n);
        ASSERT_EQ(small, str_len(bits) <= 8);
        if (small) {
          uint64_t expect = 0;
          for (int64_t b = str_len(bits); b-- > 0;) expect = expect << 8 | str_bytes(bits)[b];
          ASSERT_EQ(n, expect);
          ASSERT_EQ(text(small_bits_value(n)), numeral);
          int64_t v, w;
          ASSERT_EQ(small_bits_int(n, &v), leaf_small_int(leaf_value.c, &w));
          if (small_bits_int(n, &v)) {
            ASSERT_EQ(v, w);
          }
        }
        ASSERT_EQ(text(numeral_leaf_head(leaf_value.c)), text(numeral_head(T(numeral))));
        ASSERT_EQ(text(numeral_leaf_tail(leaf_value.c)), text(numeral_tail(T(numeral))));
      }
    }
  }
}

// The index of N's end marker, from converting the numeral.
int64_t converted_top(const std::string& numeral) {
  const auto* t = reinterpret_cast<const unsigned char*>(numeral.data());
  return nat_bitlen(numeral_nat(t, static_cast<int64_t>(numeral.size()))) - 1;
}

// The bits of a numeral known without converting it (its low 128 and those
// above the top that its length and first digits allow) are the bits of its
// bitstr, for every form of numeral; the bits between are not claimed.
TEST(Bits, BitsKnownWithoutConversionAgreeWithTheBitstr) {
  std::mt19937_64 rng(13);
  for (int len : {1, 2, 30, 39, 40, 41, 100, 128, 129, 500}) {
    std::string m = random_digits(rng, len);
    for (const std::string& numeral : {m, "0" + m, "00" + m, "000" + m, "00" + std::string(len, '0'), std::string("00")}) {
      SCOPED_TRACE(numeral.substr(0, 30));
      str bits = bits_of_numeral(T(numeral));
      int64_t top = bitstr_length(bits);
      const auto* t = reinterpret_cast<const unsigned char*>(numeral.data());
      auto n = static_cast<int64_t>(numeral.size());
      int bit = -1;
      for (int64_t i = -2; i < 4 * n + 140; ++i) {
        bool known = numeral_bit_known(t, n, i, &bit);
        if (i < 128) {
          EXPECT_EQ(known, i >= 0) << i;
        } else if (i <= top) {
          EXPECT_FALSE(known) << i;
        }
        if (known) {
          ASSERT_EQ(bit, i < 8 * str_len(bits) ? bits_get(i, bits) : 0) << i;
        }
      }
    }
  }
}

// Above 128, the bits known without conversion are those past a bound of
// the top that the numeral's length and first digits give: never the top
// itself, always every index from two past it.  The cases sit at the edges
// of that bound: first digits F with F + 1 a power of ten (all nines) or of
// two (2^65 - 1), exact powers of ten and of two and their neighbours, 20
// and 21 digits (where F takes all or all but one of them), and numbs with
// many leading zeros.
TEST(Bits, BitsAboveTheTopAreKnownWithinTwoOfIt) {
  std::mt19937_64 rng(17);
  auto decimal_of_pow2 = [](int e, int add) {
    nat p;
    nat_set_bit(p, e);
    if (add > 0) p = nat_add(p, nat{static_cast<uint64_t>(add)});
    if (add < 0) p = nat_sub(p, nat{static_cast<uint64_t>(-add)});
    return S(decimal_of_nat(p));
  };
  std::vector<std::string> magnitudes = {"5", "36893488147419103231"};
  for (int len : {19, 20, 21, 38, 39, 40, 41, 60, 100, 301}) {
    magnitudes.push_back(std::string(len, '9'));
    magnitudes.push_back("1" + std::string(len - 1, '0'));
    magnitudes.push_back("1" + std::string(len - 2, '0') + "1");
    magnitudes.push_back(random_digits(rng, len));
  }
  for (int e : {64, 66, 67, 126, 127, 128, 129, 200, 333, 1000}) {
    for (int add : {-1, 0, 1}) magnitudes.push_back(decimal_of_pow2(e, add));
  }
  for (const std::string& m : magnitudes) {
    for (const std::string& numeral : {m, "0" + m, "00" + m, "000" + m, "00" + std::string(7, '0') + m,
                                       "00" + std::string(200, '0') + m, "00" + std::string(m.size() + 150, '0')}) {
      SCOPED_TRACE(numeral.substr(0, 40) + " of " + std::to_string(numeral.size()) + " bytes");
      int64_t top = converted_top(numeral);
      const auto* t = reinterpret_cast<const unsigned char*>(numeral.data());
      auto n = static_cast<int64_t>(numeral.size());
      int64_t first_known = -1;
      for (int64_t i = 128; i <= std::max<int64_t>(top, 128) + 4; ++i) {
        int bit = -1;
        bool known = numeral_bit_known(t, n, i, &bit);
        if (first_known < 0 && known) first_known = i;
        if (first_known >= 0) {
          ASSERT_TRUE(known) << i << " after " << first_known;
          ASSERT_GT(i, top);
          ASSERT_EQ(bit, 0) << i;
        }
      }
      ASSERT_GE(first_known, 128);
      EXPECT_LE(first_known, std::max<int64_t>(top + 2, 128)) << "top " << top;
    }
  }
}

// 10^3500000 is past the length that is converted into binary: bit 11626749
// of its magnitude is its top, at index 11626750 of the integer's list; the
// index just above it is known to be 0 for the integer, its negative and
// the numbs of the same digits, without converting them.  Their bound is
// 3500000 log2 10 = 11626748.33 and a little more, far from a whole bit, so
// it is exact.
TEST(Bits, BitsJustAboveTheTopOfAHugeNumeralAreKnown) {
  const std::string power = "1" + std::string(3500000, '0');
  const std::string nines(3500000, '9');
  struct row {
    std::string numeral;
    int64_t top;
  } rows[] = {
      {power, 11626750},        {"0" + power, 11626750},  {nines, 11626750},
      {"0" + nines, 11626750},  {"00" + power, 11626750}, {"000" + power, 11626751},
      {"00" + std::string(1000, '0') + nines, 11627750},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.numeral.substr(0, 10) + " of " + std::to_string(r.numeral.size()) + " bytes");
    const auto* t = reinterpret_cast<const unsigned char*>(r.numeral.data());
    auto n = static_cast<int64_t>(r.numeral.size());
    int bit = -1;
    EXPECT_FALSE(numeral_bit_known(t, n, r.top, &bit) && bit == 0);
    bit = -1;
    ASSERT_TRUE(numeral_bit_known(t, n, r.top + 1, &bit));
    EXPECT_EQ(bit, 0);
  }
}

// ---- failed checks ---------------------------------------------------------------

TEST(BitsDeath, InternalMisuseFailsAChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(bitstr_length(str()), pat);
  EXPECT_DEATH(bitstr_to_numeral(hex("01")), pat);
  EXPECT_DEATH(bits_of_numeral(str()), pat);
  EXPECT_DEATH(value_expect_bit_list(leaf("H")), pat);
  EXPECT_DEATH(bits_get(-1, hex("01")), pat);
  EXPECT_DEATH(
      {
        str s;
        bits_set(-1, 1, s);
      },
      pat);
}

}  // namespace
