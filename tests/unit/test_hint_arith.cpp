#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/numbers/bits.h"
#include "core/numbers/decimal.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"
#include "number_terms.h"

using namespace numtest;

namespace {

value as_list(const std::string& numeral) { return bitstr_to_bitlist(bits_of_numeral(T(numeral))); }

// A long result keeps its limbs and writes its digits only when they are
// first read; the kind tests and further arithmetic never need them.  A
// write into its bytes is seen by the next operation.
TEST(HintArith, LongResultsWriteTheirTextWhenFirstRead) {
  std::string nines(40, '9');
  value a = leaf_from_cstr(nines.c_str());
  value p = hint_mult(a, leaf_from_cstr("09"));  // -(10^40 - 1) * 9
  ASSERT_TRUE(leaf_text_pending(p.c));
  EXPECT_EQ(leaf_tag(p.c), unsigned('0'));
  EXPECT_TRUE(value_is_hint(p));
  EXPECT_FALSE(hint_is_nonneg(p));
  EXPECT_EQ(leaf_size(p.c), 42);
  value q = hint_plus(p, leaf_from_cstr("9"));  // -(9 * 10^40 - 18)
  EXPECT_TRUE(leaf_text_pending(p.c));
  EXPECT_TRUE(str_is(leaf_text(q), ("08" + std::string(38, '9') + "82").c_str()));
  EXPECT_TRUE(str_is(leaf_text(p), ("08" + std::string(39, '9') + "1").c_str()));
  EXPECT_FALSE(leaf_text_pending(p.c));
  leaf_bytes(p.c)[41] = '3';  // ...9993: -(9 * 10^40 - 7)
  leaf_bytes_changed(p.c);
  EXPECT_TRUE(str_is(leaf_text(hint_dash(p, leaf_from_cstr("7"))), ("09" + std::string(40, '0')).c_str()));
}

// Results of the limb path that are small integers (up to 2^63 - 1 in
// magnitude, texts of up to 20 bytes) carry their value in the numeral
// word, as a leaf made from the integer would; the first long ones do not.
TEST(HintArith, ResultsAtTheSmallBoundCarryTheirWord) {
  struct row {
    value (*op)(value, value);
    const char* a;
    const char* b;
    const char* result;
    bool small;
  } rows[] = {{hint_plus, "9223372036854775806", "1", "9223372036854775807", true},
              {hint_plus, "9223372036854775807", "1", "9223372036854775808", false},
              {hint_dash, "09223372036854775806", "1", "09223372036854775807", true},
              {hint_dash, "09223372036854775807", "1", "09223372036854775808", false},
              {hint_mult, "3037000499", "03037000499", "09223372030926249001", true},
              {hint_dash, "10000000000000000000", "1", "9999999999999999999", false},
              {hint_dash, "10000000000000000000", "9", "9999999999999999991", false},
              {hint_plus, "999999999999999999", "1", "1000000000000000000", true},
              {hint_over, "18446744073709551614", "2", "9223372036854775807", true},
              {hint_over, "018446744073709551616", "2", "09223372036854775808", false},
              {hint_cent, "100000000000000000000000000000", "9223372036854775807", "7886392067356368732", true}};
  for (const auto& r : rows) {
    value v = r.op(leaf(r.a), leaf(r.b));
    EXPECT_EQ(text(v), r.result) << r.a << " " << r.b;
    int64_t w = 0;
    EXPECT_EQ(leaf_small_int(v.c, &w), r.small) << r.result;
    if (r.small) {
      EXPECT_EQ(w, value_to_i64(leaf(r.result))) << r.result;
    }
  }
}

// Integers of 19 and 20 bytes past the small ones keep their limbs in the
// word once read, like longer ones; a write into the bytes that makes one
// small (or makes a small one long) remakes the word.
TEST(HintArith, NumeralsOfNineteenAndTwentyBytesPastTheSmallOnesKeepTheirLimbs) {
  const char* const texts[] = {"9223372036854775808", "9999999999999999999", "09223372036854775808",
                               "09999999999999999999", "10000000000000000000", "99999999999999999999"};
  for (const char* t : texts) {
    value a = leaf(t);
    int64_t w;
    EXPECT_FALSE(leaf_small_int(a.c, &w)) << t;
    dnat scratch;
    const dnat* m = &hint_magnitude(a, scratch);
    EXPECT_NE(m, &scratch) << t;
    EXPECT_EQ(&hint_magnitude(a, scratch), m) << t;  // cached
    EXPECT_EQ(S(text_of_dnat(*m)), std::string(t[0] == '0' ? t + 1 : t)) << t;
    EXPECT_TRUE(leaf_is_numeral(a.c)) << t;
    EXPECT_FALSE(leaf_text_pending(a.c)) << t;
    EXPECT_EQ(text(a), t);
  }
  value a = leaf("09223372036854775808");
  dnat scratch;
  hint_magnitude(a, scratch);
  leaf_bytes(a.c)[19] = '7';
  leaf_bytes_changed(a.c);  // the limbs are dropped
  int64_t w = 0;
  ASSERT_TRUE(leaf_small_int(a.c, &w));
  EXPECT_EQ(w, -INT64_MAX);
  leaf_bytes(a.c)[19] = '9';
  leaf_bytes_changed(a.c);
  EXPECT_FALSE(leaf_small_int(a.c, &w));
  EXPECT_EQ(text(hint_plus(a, leaf("2"))), "09223372036854775807");
}

// Integers of up to 38 digits in 128 bits: read from the word, the limbs
// (without writing a pending text) or the text; other leaves are refused.
TEST(HintArith, WideIntegersAreReadAndMade) {
  struct row {
    const char* text;
    bool wide;
  } rows[] = {{"0", true},
              {"09223372036854775807", true},
              {"09223372036854775808", true},
              {"99999999999999999999999999999999999999", true},
              {"099999999999999999999999999999999999999", true},
              {"100000000000000000000000000000000000000", false},
              {"0100000000000000000000000000000000000000", false},
              {"00000000000000000000", false},
              {"0000000000000000000000000", false},
              {"1234567890123456789012a", false},
              {"0123456789012345678901a", false},
              {"12a", false},
              {"K", false}};
  for (const auto& r : rows) {
    __int128 v = 0;
    value a = leaf(r.text);
    ASSERT_EQ(hint_wide_of(a.c, &v), r.wide) << r.text;
    if (r.wide) {
      EXPECT_EQ(text(hint_from_i128(v)), r.text);
    }
  }
  // A pending product of 30 digits is read from its limbs.
  value p = hint_mult(leaf("0999999999999999"), leaf("99999999999999"));
  ASSERT_TRUE(leaf_text_pending(p.c));
  __int128 v = 0;
  ASSERT_TRUE(hint_wide_of(p.c, &v));
  EXPECT_TRUE(leaf_text_pending(p.c));
  EXPECT_EQ(text(hint_from_i128(v)), "099999999999998900000000000001");
  // Pending products of 38 digits are read, of 39 and 40 refused.
  struct pending_row {
    const char* a;
    const char* b;
    bool wide;
  } pending[] = {{"9999999999999999999", "9999999999999999999", true},
                 {"99999999999999999999", "9999999999999999999", false},
                 {"100000000000000000000", "01000000000000000000", false}};
  for (const auto& r : pending) {
    value q = hint_mult(leaf(r.a), leaf(r.b));
    ASSERT_TRUE(leaf_text_pending(q.c)) << r.a;
    EXPECT_EQ(hint_wide_of(q.c, &v), r.wide) << r.a;
    if (r.wide) {
      EXPECT_EQ(text(hint_from_i128(v)), text(q));
    }
  }
  __int128 top = (static_cast<__int128>(INT64_MAX) << 64) | static_cast<__int128>(UINT64_MAX);  // 2^127 - 1
  EXPECT_EQ(text(hint_from_i128(top)), "170141183460469231731687303715884105727");
  EXPECT_EQ(text(hint_from_i128(-top)), "0170141183460469231731687303715884105727");
  EXPECT_EQ(text(hint_from_i128(INT64_MIN)), "09223372036854775808");
  EXPECT_EQ(text(hint_from_i128(static_cast<__int128>(10000000000000000000u) * 10)), "100000000000000000000");
}

TEST(HintArith, SumAndDifferenceRows) {
  struct row {
    const char* a;
    const char* b;
    const char* plus;
    const char* dash;
  } rows[] = {{"05", "5", "0", "010"},   {"0123", "23", "0100", "0146"}, {"0", "5", "5", "05"},
              {"5", "05", "0", "10"},     {"0", "0", "0", "0"},           {"999", "1", "1000", "998"},
              {"01", "01", "02", "0"},    {"1000000000", "01", "999999999", "1000000001"}};
  for (const auto& r : rows) {
    EXPECT_EQ(text(hint_plus(leaf(r.a), leaf(r.b))), r.plus) << r.a << " + " << r.b;
    EXPECT_EQ(text(hint_dash(leaf(r.a), leaf(r.b))), r.dash) << r.a << " - " << r.b;
    EXPECT_EQ(text(hint_plus(as_list(r.a), as_list(r.b))), r.plus) << r.a << " + " << r.b;
  }
}

TEST(HintArith, ProductRowsAndTheResultLeaf) {
  struct row {
    const char* a;
    const char* b;
    const char* product;
  } rows[] = {{"0", "5", "0"},     {"5", "0", "0"},   {"05", "0", "0"},   {"2", "3", "6"},
              {"05", "3", "015"},  {"05", "02", "10"}, {"25", "4", "100"}, {"04", "25", "0100"},
              {"999999999", "999999999", "999999998000000001"}, {"01", "01", "1"}};
  for (const auto& r : rows) {
    value p = hint_mult(leaf(r.a), leaf(r.b));
    EXPECT_EQ(text(p), r.product) << r.a << " * " << r.b;
    EXPECT_EQ(text(hint_mult(as_list(r.a), as_list(r.b))), r.product);
    if (std::string(r.product) == "0") continue;
    // A numeral leaf already annotated: arity 1, not pending, one owner.
    EXPECT_TRUE(cell_is_leaf(p.c));
    EXPECT_EQ(cell_arity(p.c), 1);
    EXPECT_FALSE(cell_pending(p.c));
    EXPECT_EQ(cell_count(p.c), 1u);
    EXPECT_EQ(cell_field(p.c), std::string(r.product).size());
  }
}

TEST(HintArith, QuotientAndRemainderTable) {
  struct row {
    const char* a;
    const char* b;
    const char* over;
    const char* cent;
  } rows[] = {{"7", "3", "2", "1"},   {"07", "3", "03", "2"}, {"7", "03", "03", "2"}, {"07", "03", "2", "1"},
              {"6", "03", "02", "0"}, {"06", "3", "02", "0"}, {"0", "03", "0", "0"},  {"0", "05", "0", "0"},
              {"7", "0", "Z", "Z"},   {"07", "0", "Z", "Z"},  {"0", "0", "Z", "Z"}};
  for (const auto& r : rows) {
    EXPECT_EQ(text(hint_over(leaf(r.a), leaf(r.b))), r.over) << r.a << " / " << r.b;
    EXPECT_EQ(text(hint_cent(leaf(r.a), leaf(r.b))), r.cent) << r.a << " % " << r.b;
    EXPECT_EQ(text(hint_over(as_list(r.a), as_list(r.b))), r.over) << r.a << " / " << r.b;
  }
  EXPECT_EQ(text(hint_over(leaf("5"), bit_list("K", "K"))), "Z");
  EXPECT_EQ(text(hint_cent(leaf("5"), bit_list("K", "K"))), "Z");
}

TEST(HintArith, PowerTable) {
  struct row {
    const char* a;
    const char* b;
    const char* power;
  } rows[] = {{"2", "10", "1024"}, {"02", "3", "08"}, {"02", "2", "4"},  {"0", "0", "1"},  {"5", "01", "0"},
              {"01", "01", "0"},   {"1", "05", "0"},  {"0", "7", "0"},   {"01", "7", "01"}, {"01", "8", "1"},
              {"7", "1", "7"},     {"07", "1", "07"}, {"10", "20", "100000000000000000000"}};
  for (const auto& r : rows) {
    EXPECT_EQ(text(hint_powa(leaf(r.a), leaf(r.b))), r.power) << r.a << " ^ " << r.b;
    EXPECT_EQ(text(hint_powa(as_list(r.a), as_list(r.b))), r.power) << r.a << " ^ " << r.b;
  }
}

// ---- agreement with independent references -------------------------------------

using i128 = __int128;

std::string numeral_of(i128 v) {
  if (v == 0) return "0";
  unsigned __int128 m = v < 0 ? -static_cast<unsigned __int128>(v) : static_cast<unsigned __int128>(v);
  std::string s;
  while (m) {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  }
  return v < 0 ? "0" + s : s;
}

i128 floor_div(i128 a, i128 b) {
  i128 q = a / b;
  return (a % b != 0 && ((a < 0) != (b < 0))) ? q - 1 : q;
}

i128 cent_rule(i128 a, i128 b) {
  i128 r = (a < 0 ? -a : a) % (b < 0 ? -b : b);
  if ((a < 0) == (b < 0) || r == 0) return r;
  return (b < 0 ? -b : b) - r;
}

TEST(HintArith, SmallOperandsAgreeWith128BitArithmetic) {
  std::mt19937_64 rng(4);
  for (int i = 0; i < 20000; ++i) {
    i128 a = static_cast<int64_t>(rng()) >> (rng() % 64), b = static_cast<int64_t>(rng()) >> (rng() % 64);
    std::string na = numeral_of(a), nb = numeral_of(b);
    SCOPED_TRACE(na + ", " + nb);
    ASSERT_EQ(text(hint_plus(leaf(na), leaf(nb))), numeral_of(a + b));
    ASSERT_EQ(text(hint_dash(leaf(na), leaf(nb))), numeral_of(a - b));
    ASSERT_EQ(text(hint_mult(leaf(na), leaf(nb))), numeral_of(a * b));
    ASSERT_EQ(text(hint_over(leaf(na), leaf(nb))), b ? numeral_of(floor_div(a, b)) : "Z");
    ASSERT_EQ(text(hint_cent(leaf(na), leaf(nb))), b ? numeral_of(cent_rule(a, b)) : "Z");
  }
  for (int i = 0; i < 2000; ++i) {
    i128 a = static_cast<int64_t>(rng() % 41) - 20, e = static_cast<int64_t>(rng() % 30) - 4;
    i128 p = 1;
    for (i128 k = 0; k < e; ++k) p *= a;
    ASSERT_EQ(text(hint_powa(leaf(numeral_of(a)), leaf(numeral_of(e)))), e < 0 ? "0" : numeral_of(p))
        << numeral_of(a) << " ^ " << numeral_of(e);
  }
}

// Base-10 schoolbook on digit strings, most significant first, no leading
// zeros ("0" for zero).
std::string strip(std::string s) {
  size_t k = s.find_first_not_of('0');
  return k == std::string::npos ? "0" : s.substr(k);
}

int rcmp(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

std::string radd(const std::string& a, const std::string& b) {
  std::string r;
  int c = 0;
  for (size_t i = 0; i < std::max(a.size(), b.size()) || c; ++i) {
    int s = c + (i < a.size() ? a[a.size() - 1 - i] - '0' : 0) + (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    r.push_back(static_cast<char>('0' + s % 10));
    c = s / 10;
  }
  return strip(std::string(r.rbegin(), r.rend()));
}

std::string rsub(const std::string& a, const std::string& b) {
  std::string r = a;
  int borrow = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    int d = (a[a.size() - 1 - i] - '0') - borrow - (i < b.size() ? b[b.size() - 1 - i] - '0' : 0);
    borrow = d < 0;
    r[a.size() - 1 - i] = static_cast<char>('0' + (d + 10) % 10);
  }
  return strip(r);
}

std::string rmul(const std::string& a, const std::string& b) {
  std::vector<int> acc(a.size() + b.size(), 0);
  for (size_t i = 0; i < a.size(); ++i) {
    for (size_t j = 0; j < b.size(); ++j) acc[i + j + 1] += (a[i] - '0') * (b[j] - '0');
  }
  for (size_t k = acc.size() - 1; k > 0; --k) {
    acc[k - 1] += acc[k] / 10;
    acc[k] %= 10;
  }
  std::string r;
  for (int d : acc) r.push_back(static_cast<char>('0' + d));
  return strip(r);
}

std::string rdivmod(const std::string& a, const std::string& b, std::string* rem) {
  std::string q, r = "0";
  for (char c : a) {
    r = strip(r + c);
    int k = 0;
    while (rcmp(r, b) >= 0) {
      r = rsub(r, b);
      ++k;
    }
    q.push_back(static_cast<char>('0' + k));
  }
  *rem = r;
  return strip(q);
}

struct snum {
  bool neg;
  std::string mag;
  std::string numeral() const { return mag == "0" ? "0" : (neg ? "0" : "") + mag; }
};

snum sadd(const snum& a, const snum& b) {
  if (a.neg == b.neg) return {a.neg, radd(a.mag, b.mag)};
  if (rcmp(a.mag, b.mag) < 0) return {b.neg, rsub(b.mag, a.mag)};
  return {a.neg, rsub(a.mag, b.mag)};
}

TEST(HintArith, BigOperandsAgreeWithSchoolbookDigits) {
  std::mt19937_64 rng(8);
  auto digits = [&](int n) {
    std::string s(1, static_cast<char>('1' + rng() % 9));
    while (static_cast<int>(s.size()) < n) s.push_back(static_cast<char>('0' + rng() % 10));
    return s;
  };
  for (int i = 0; i < 60; ++i) {
    int la = 1 + static_cast<int>(rng() % 2000), lb = 1 + static_cast<int>(rng() % (i % 3 ? 2000 : 40));
    if (i % 2 && la < lb) std::swap(la, lb);
    snum a{rng() % 2 == 0, digits(la)}, b{rng() % 2 == 0, digits(lb)};
    SCOPED_TRACE(std::to_string(la) + " and " + std::to_string(lb) + " digits");
    std::string na = a.numeral(), nb = b.numeral();
    ASSERT_EQ(text(hint_plus(leaf(na), leaf(nb))), sadd(a, b).numeral());
    ASSERT_EQ(text(hint_dash(leaf(na), leaf(nb))), sadd(a, {!b.neg, b.mag}).numeral());
    ASSERT_EQ(text(hint_mult(leaf(na), leaf(nb))), (snum{a.neg != b.neg, rmul(a.mag, b.mag)}).numeral());
    std::string r, q = rdivmod(a.mag, b.mag, &r);
    bool exact = r == "0";
    snum floor_q = a.neg == b.neg ? snum{false, q} : snum{true, exact ? q : radd(q, "1")};
    ASSERT_EQ(text(hint_over(leaf(na), leaf(nb))), floor_q.numeral());
    std::string cent = (a.neg == b.neg || exact) ? r : rsub(b.mag, r);
    ASSERT_EQ(text(hint_cent(leaf(na), leaf(nb))), cent);
  }
  for (int i = 0; i < 40; ++i) {
    snum a{rng() % 2 == 0, digits(1 + static_cast<int>(rng() % 30))};
    int e = static_cast<int>(rng() % 25);
    std::string p = "1";
    for (int k = 0; k < e; ++k) p = rmul(p, a.mag);
    snum expect{a.neg && e % 2 == 1, p};
    ASSERT_EQ(text(hint_powa(leaf(a.numeral()), leaf(std::to_string(e)))), expect.numeral());
  }
}

TEST(HintArith, TenThousandDigitProductDividesBack) {
  std::mt19937_64 rng(12);
  std::string a(1, '7'), b(1, '3');
  while (a.size() < 10000) a.push_back(static_cast<char>('0' + rng() % 10));
  while (b.size() < 10000) b.push_back(static_cast<char>('0' + rng() % 10));
  value p = hint_mult(leaf(a), leaf(b));
  EXPECT_EQ(text(hint_over(p, leaf(a))), b);
  EXPECT_EQ(text(hint_cent(p, leaf(b))), "0");
  value p1 = hint_plus(p, leaf("1"));
  EXPECT_EQ(text(hint_over(p1, leaf(b))), a);
  EXPECT_EQ(text(hint_cent(p1, leaf(b))), "1");
  EXPECT_EQ(text(hint_cent(hint_negate(p1), leaf(b))), text(hint_dash(leaf(b), leaf("1"))));
}

TEST(HintArithDeath, NonHintOperandsFailChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(hint_plus(leaf("00"), leaf("1")), pat);
  EXPECT_DEATH(hint_mult(leaf("1"), leaf("H")), pat);
  EXPECT_DEATH(hint_powa(leaf("001"), leaf("2")), pat);
}

}  // namespace
