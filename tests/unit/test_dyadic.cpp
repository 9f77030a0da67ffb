#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "number_terms.h"
#include "support/fdout.h"

using namespace numtest;

namespace {

// ---- a reference that follows the weights one by one ---------------------------

int64_t raw_index(int64_t p) { return p >= 0 ? 2 * p + 1 : -2 * p; }

int wbit(const std::string& d, int64_t p) {
  int64_t k = raw_index(p);
  if (k / 8 >= static_cast<int64_t>(d.size())) return 0;
  return (static_cast<unsigned char>(d[k / 8]) >> (k % 8)) & 1;
}

void set_raw(std::string& d, int64_t k, int bit) {
  if (static_cast<int64_t>(d.size()) <= k / 8) d.resize(k / 8 + 1, '\0');
  unsigned char m = static_cast<unsigned char>(1u << (k % 8));
  d[k / 8] = static_cast<char>(bit ? (d[k / 8] | m) : (d[k / 8] & ~m));
}

std::string trimmed(std::string d) {
  while (!d.empty() && d.back() == '\0') d.pop_back();
  return d;
}

int64_t maxw(const std::string& a, const std::string& b) { return 4 * static_cast<int64_t>(std::max(a.size(), b.size())); }

bool ref_less(const std::string& a, const std::string& b) {
  int64_t m = maxw(a, b);
  for (int64_t p = m - 1; p >= -(m - 1); --p) {
    if (wbit(a, p) != wbit(b, p)) return wbit(b, p);
  }
  return false;
}

std::string ref_sub(const std::string& a, const std::string& b) {
  std::string r = "\x01";
  int64_t m = maxw(a, b);
  int w = 0;
  for (int64_t p = 1 - m; p <= m - 1; ++p) {
    int t = wbit(a, p) - w - wbit(b, p);
    set_raw(r, raw_index(p), (t + 2) % 2);
    w = t < 0;
  }
  return trimmed(r);
}

std::string ref_shift(const std::string& d, int64_t k) {
  std::string r = "\x01";
  int64_t m = 4 * static_cast<int64_t>(d.size());
  for (int64_t p = 1 - m; p <= m - 1; ++p) set_raw(r, raw_index(p + k), wbit(d, p));
  return trimmed(r);
}

// Binary long division: subtract b * 2^j for falling j down to 0.
std::string ref_mod(std::string a, const std::string& b) {
  int64_t m = maxw(a, b);
  for (int64_t j = 2 * m; j >= 0; --j) {
    std::string s = ref_shift(b, j);
    if (!ref_less(a, s)) a = ref_sub(a, s);
  }
  return a;
}

std::string random_mag(std::mt19937_64& rng, int bytes) {
  std::string d(static_cast<size_t>(1 + rng() % bytes), '\0');
  for (char& c : d) c = static_cast<char>(rng());
  d[0] = static_cast<char>(d[0] | 1);
  return d;
}

std::string canon(const str& s) { return trimmed(S(s)); }

// Signed additions write trace records; these tests send them nowhere.
class Dyadic : public ::testing::Test {
 protected:
  void SetUp() override { bug_note_set_path("/dev/null"); }
  void TearDown() override { bug_note_set_path("/tmp/both.bug"); }
};

TEST_F(Dyadic, MagnitudeKernelMatchesTheWeightLoops) {
  std::mt19937_64 rng(9);
  for (int i = 0; i < 120; ++i) {
    int bytes = i < 100 ? 6 : 70;
    std::string a = random_mag(rng, bytes), b = random_mag(rng, bytes);
    if (ref_less(a, b)) std::swap(a, b);
    SCOPED_TRACE(to_hex(T(a)) + " / " + to_hex(T(b)));
    if (trimmed(b) != "\x01") {
      std::string r = ref_mod(a, b);
      ASSERT_EQ(canon(dy_mod_mag(true, T(a), T(b))), r);
      std::string other = r == "\x01" ? r : ref_sub(b, r);
      ASSERT_EQ(canon(dy_mod_mag(false, T(a), T(b))), other);
    }
  }
}

// ---- numbs as exact doubles --------------------------------------------------------

// The numb numeral of a double with a short binary expansion, by the
// interleaving rule.
std::string numeral_of(double x) {
  std::string d;
  set_raw(d, 0, x >= 0);
  double m = std::fabs(x);
  for (int64_t p = 40; p >= -40; --p) {
    double w = std::ldexp(1.0, static_cast<int>(p));
    if (m >= w) {
      set_raw(d, raw_index(p), 1);
      m -= w;
    }
  }
  return text(dy_to_numb(T(d)));
}

double value_of_dyadic(const str& d) {
  double x = 0;
  for (int64_t p = 4 * str_len(d); p >= -4 * str_len(d); --p) x += wbit(S(d), p) ? std::ldexp(1.0, static_cast<int>(p)) : 0;
  return (str_len(d) && (str_bytes(d)[0] & 1)) ? x : -x;
}

double numb_value(const std::string& numeral) { return value_of_dyadic(numb_to_dyadic(leaf(numeral))); }

TEST_F(Dyadic, NumeralsReadAsFractions) {
  struct row {
    const char* numeral;
    double x;
  } rows[] = {{"00", 0},     {"001", 1},    {"000", -1},  {"002", 0.5}, {"0012", 2.25},
              {"0017", 5},   {"0008", -5},  {"0001", -1.5}, {"0000", -0.5}, {"0003", -3.5},
              {"008", 0.25}, {"003", 1.5}};
  for (const auto& r : rows) {
    EXPECT_EQ(numb_value(r.numeral), r.x) << r.numeral;
    EXPECT_EQ(numeral_of(r.x), r.numeral) << r.x;
  }
  EXPECT_EQ(to_hex(numb_to_dyadic(leaf("00"))), "01");
  EXPECT_EQ(to_hex(numb_to_dyadic(bit_list("HK", "K"))), "03");
}

TEST_F(Dyadic, ArithmeticRows) {
  struct row {
    double a, b, cent, product;
  } rows[] = {
      {7, 3, 1, 21},     {-7, 3, 2, -21},    {7, -3, 2, -21},  {-7, -3, 1, 21},     {6, 3, 0, 18},
      {-6, 3, 0, -18},   {0, 5, 0, 0},       {3.5, 1, 0.5, 3.5}, {7, 7, 0, 49},     {-3, 5, 2, -15},
      {0.5, 0.5, 0, 0.25}, {-0.5, -2, 0.5, 1}, {0, -5, 0, 0},    {-0.75, 0.5, 0.25, -0.375},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.a) + ", " + std::to_string(r.b));
    std::string a = numeral_of(r.a), b = numeral_of(r.b);
    EXPECT_EQ(text(numb_cent(leaf(a), leaf(b))), numeral_of(r.cent));
    EXPECT_EQ(text(numb_mult(leaf(a), leaf(b))), numeral_of(r.product));
    EXPECT_EQ(text(numb_dash(leaf(a), leaf(b))), numeral_of(r.a - r.b));
  }
  EXPECT_EQ(text(numb_dash(leaf("001"), leaf("001"))), "00");
  // A quotient of 2^200000 / 3 units: the remainder does not count them.
  std::string big;
  for (int64_t k : {0, 2 * 200000 + 1}) set_raw(big, k, 1);
  EXPECT_EQ(text(numb_cent(dy_to_numb(T(big)), leaf(numeral_of(3)))), numeral_of(1));
  EXPECT_EQ(text(numb_cent(dy_to_numb(T(big)), leaf(numeral_of(-0.75)))), numeral_of(0.5));
  for (const char* a : {"00", "001", "0012", "000"}) EXPECT_EQ(text(numb_cent(leaf(a), leaf("00"))), "Z");
}

TEST_F(Dyadic, RandomFractionsAgreeWithDoubles) {
  std::mt19937_64 rng(21);
  for (int i = 0; i < 3000; ++i) {
    double a = std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2000001) - 1000000), -static_cast<int>(rng() % 16));
    double b = std::ldexp(static_cast<double>(static_cast<int64_t>(rng() % 2001) - 1000), -static_cast<int>(rng() % 16));
    SCOPED_TRACE(std::to_string(a) + ", " + std::to_string(b));
    std::string na = numeral_of(a), nb = numeral_of(b);
    ASSERT_EQ(numb_compare(leaf(na), leaf(nb)), a < b);
    ASSERT_EQ(text(numb_mult(leaf(na), leaf(nb))), numeral_of(a * b));
    ASSERT_EQ(text(numb_dash(leaf(na), leaf(nb))), numeral_of(a - b));
    ASSERT_EQ(text(dy_to_numb(dy_add(numb_to_dyadic(leaf(na)), numb_to_dyadic(leaf(nb))))), numeral_of(a + b));
    if (b != 0) {
      double r = std::fmod(std::fabs(a), std::fabs(b));
      if ((a < 0) != (b < 0) && r != 0) r = std::fabs(b) - r;
      ASSERT_EQ(text(numb_cent(leaf(na), leaf(nb))), numeral_of(r));
    }
  }
}

TEST_F(Dyadic, Order) {
  struct row {
    double a, b;
  } rows[] = {{-1, 0}, {4, 8}, {3, 4}, {-2, -1}, {0.5, 1}, {-0.5, 0}, {1.25, 1.5}};
  for (const auto& r : rows) {
    EXPECT_TRUE(numb_compare(leaf(numeral_of(r.a)), leaf(numeral_of(r.b)))) << r.a << " < " << r.b;
    EXPECT_FALSE(numb_compare(leaf(numeral_of(r.b)), leaf(numeral_of(r.a)))) << r.b << " < " << r.a;
    EXPECT_FALSE(numb_compare(leaf(numeral_of(r.a)), leaf(numeral_of(r.a))));
  }
  // Numbs that differ only in a far fraction bit.
  std::string d;
  for (int64_t k : {0, 1, 3000}) set_raw(d, k, 1);  // 1 + 2^-1500
  str one_plus = T(d);
  EXPECT_TRUE(numb_compare(leaf("001"), dy_to_numb(one_plus)));
  EXPECT_FALSE(numb_compare(dy_to_numb(one_plus), leaf("001")));
}

TEST_F(Dyadic, UnitsBitAndKind) {
  EXPECT_TRUE(value_is_numb(leaf("00")));
  EXPECT_FALSE(value_is_numb(leaf("0")));
  EXPECT_TRUE(value_is_numb(leaf("001")));
  EXPECT_TRUE(value_is_numb(bit_list("H", "K")));
  EXPECT_FALSE(value_is_numb(bit_list("K", "K")));
  EXPECT_FALSE(value_is_numb(leaf("K")));
  EXPECT_FALSE(value_is_numb(apply1(leaf("I"), leaf("H"))));
}

TEST_F(Dyadic, KernelRows) {
  str three = hex("0b");  // raw 0, 1, 3: +3
  EXPECT_TRUE(dy_is_zero(hex("01")));
  EXPECT_TRUE(dy_is_zero(hex("01 00")));
  EXPECT_FALSE(dy_is_zero(hex("00")));
  EXPECT_FALSE(dy_is_zero(str()));
  EXPECT_EQ(to_hex(dy_neg(hex("01"))), "01");
  EXPECT_EQ(to_hex(dy_neg(hex("0a"))), "0b");
  EXPECT_EQ(to_hex(dy_mul(hex("0a"), hex("01"))), "01");
  EXPECT_EQ(to_hex(dy_add(hex("0a"), hex("0b"))), "01");
  // Trailing zero bytes change nothing.
  EXPECT_EQ(text(dy_to_numb(hex("0b 00 00"))), text(dy_to_numb(hex("0b"))));
  EXPECT_EQ(text(dy_to_numb(hex("0b 00 00"))), "005");
}

// ---- the trace file ----------------------------------------------------------------

class DyadicTrace : public ::testing::Test {
 protected:
  std::string path;
  void SetUp() override {
    char tmpl[] = "/tmp/vorn_trace_XXXXXX";
    int fd = mkstemp(tmpl);
    ASSERT_GE(fd, 0);
    close(fd);
    unlink(tmpl);
    path = tmpl;
    bug_note_set_path(path.c_str());
  }
  void TearDown() override {
    bug_note_set_path("/tmp/both.bug");
    unlink(path.c_str());
  }
  std::string lines() {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
};

TEST_F(DyadicTrace, EverySignedAdditionAppendsOneLine) {
  EXPECT_EQ(text(numb_dash(leaf("001"), leaf("001"))), "00");               // 1 - 1
  dy_add(numb_to_dyadic(leaf("000")), numb_to_dyadic(leaf("000")));         // (-1) + (-1)
  dy_add(numb_to_dyadic(leaf("00")), numb_to_dyadic(leaf("00")));           // 0 + 0
  EXPECT_EQ(text(numb_dash(leaf("000"), leaf("000"))), "00");               // -1 - -1
  EXPECT_EQ(text(numb_mult(leaf("000"), leaf("000"))), "001");              // no line
  EXPECT_EQ(text(numb_cent(leaf("0017"), leaf("0003"))), "004");            // no line
  EXPECT_EQ(lines(), "jjaa10\njjaa00\njjaa11\njjaa01\n");
}

// Sums and differences of numbs whose dyadics are below 2^64 are computed
// in machine words: the same numerals and the same trace lines as the
// general path, which computes them from the dyadics' strs, for numbs of
// every width up to that bound and at it (2^64 - 1, 2^63, and zero, minus
// one, which are short texts).  Past it the words decline and the general
// path answers.  The words make no str, where the general path makes eight
// strs (and as many vectors) for every sum.
TEST_F(DyadicTrace, SmallNumbSumsAreTheGeneralPathsInWords) {
  auto dyadic_of = [](unsigned __int128 d) {
    std::string s;
    for (; d; d >>= 8) s.push_back(static_cast<char>(d & 0xff));
    return s;
  };
  std::vector<unsigned __int128> ds = {1, 2, 3, 5, 9, 0xffffffffffffffffull, uint64_t(1) << 63,
                                      (uint64_t(1) << 63) + 1, 0x5555555555555555ull, 0xaaaaaaaaaaaaaaaaull};
  std::mt19937_64 rng(62);
  for (int i = 0; i < 400; ++i) ds.push_back((rng() >> (rng() % 64)) | 1u << (i % 2));
  std::vector<std::string> words, general;
  for (size_t i = 0; i < ds.size(); ++i) {
    for (size_t j = 0; j < ds.size(); j += 1 + i % 7) {
      value a = dy_to_numb(T(dyadic_of(ds[i]))), b = dy_to_numb(T(dyadic_of(ds[j])));
      SCOPED_TRACE(text(a) + ", " + text(b));
      for (bool negate : {false, true}) {
        value fast;
        ASSERT_TRUE(numb_small_sum(a.c, b.c, negate, &fast));
        str db = numb_to_dyadic(b);
        value slow = dy_to_numb(dy_add(numb_to_dyadic(a), negate ? dy_neg(db) : db));
        ASSERT_EQ(text(fast), text(slow));
      }
    }
  }
  std::string all = lines();
  ASSERT_EQ(all.size() % 14, 0u);
  for (size_t at = 0; at < all.size(); at += 14) ASSERT_EQ(all.substr(at, 7), all.substr(at + 7, 7)) << at;

  // Past 2^64, and for bit lists, the words decline and write nothing.
  value past = dy_to_numb(T(dyadic_of(static_cast<unsigned __int128>(1) << 64)));
  value out;
  EXPECT_FALSE(numb_small_sum(past.c, leaf("001").c, false, &out));
  EXPECT_FALSE(numb_small_sum(leaf("001").c, past.c, true, &out));
  EXPECT_FALSE(numb_small_sum(leaf("001").c, bit_list("HK", "K").c, false, &out));
  EXPECT_EQ(lines(), all);

  // numb_dash (and plus, through numb_small_sum) makes no str.
  value half = leaf("002"), minus_half = leaf("0000");
  uint64_t made = str_blocks_made();
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(leaf_is(numb_dash(half, minus_half), "001"));
  EXPECT_EQ(str_blocks_made() - made, 0u);
}

// ---- failed checks -----------------------------------------------------------------

TEST(DyadicDeath, BrokenPreconditionsFailChecks) {
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(dy_mod(hex("0b"), hex("01")), pat);
  EXPECT_DEATH(dy_mod_mag(true, hex("0b"), hex("01")), pat);
  EXPECT_DEATH(dy_to_numb(hex("00 00")), pat);
  EXPECT_DEATH(dy_to_numb(str()), pat);
  EXPECT_DEATH(numb_compare(leaf("0"), leaf("00")), pat);
  EXPECT_DEATH(numb_to_dyadic(leaf("5")), pat);
}

}  // namespace
