#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

#include "builtin_harness.h"
#include "core/numbers/bits.h"

using harness::call;
using harness::make;

namespace {

class CompareBuiltins : public harness::Builtins {};

const char* const truth_ops[] = {"less", "gteq", "same", "diff"};

// The four answers less, gteq, same, diff as one text.
std::string answers(const value& a, const value& b) {
  std::string s;
  for (const char* op : truth_ops) {
    value r = call(op, a, b);
    s += leaf_is(r, "K") ? 'K' : leaf_is(r, "H") ? 'H' : '?';
  }
  return s;
}

// Values of different kinds are ordered by kind alone, in the order post,
// cray, void, hint, numb, real, zits, whatever they hold.
TEST_F(CompareBuiltins, KindsOrderFirst) {
  const char* const reps[] = {"azzz", "ci9", "eK", "i1000", "o0.5", "r-1e300", "u"};
  for (int i = 0; i < 7; ++i)
    for (int j = 0; j < 7; ++j) {
      if (i == j) continue;
      EXPECT_EQ(answers(make(reps[i]), make(reps[j])), i < j ? "KHHK" : "HKHK") << reps[i] << " " << reps[j];
    }
}

struct row {
  const char* a;
  const char* b;
  const char* want;  // less gteq same diff
};

TEST_F(CompareBuiltins, WithinAKind) {
  const row rows[] = {
      {"i2", "i3", "KHHK"},
      {"i3", "i3", "HKKH"},
      {"i3", "i2", "HKHK"},
      {"i05", "i3", "KHHK"},
      {"i99999999999999999999", "i100000000000000000000", "KHHK"},
      {"i0100000000000000000000", "i5", "KHHK"},
      {"o0.5", "o0.25", "HKHK"},
      {"o-0.5", "o0.25", "KHHK"},
      {"r1", "r2", "KHHK"},
      {"r0", "r-0", "HKKH"},
      {"rnan", "rnan", "HHHK"},
      {"rnan", "r1", "HHHK"},
      {"aab", "aabc", "KHHK"},
      {"ab", "aa", "HKHK"},
      {"u[a]", "ub", "KHHK"},
      {"ci1|i2", "ci1|i3", "KHHK"},
      {"ci1|i2", "ci1|i2", "HKKH"},
      {"c", "ci1", "KHHK"},
  };
  for (const row& r : rows) EXPECT_EQ(answers(make(r.a), make(r.b)), r.want) << r.a << " " << r.b;
}

// The very same cell is equal for same and diff, even a NaN.
TEST_F(CompareBuiltins, SameCell) {
  value nan = make("rnan");
  EXPECT_EQ(answers(nan, nan), "HHKH");
  value k = make("eK");
  EXPECT_EQ(answers(k, k), "HKKH");
}

// Small integers are compared as machine integers; the answers are those
// of the general comparison, which bit-list operands take.
TEST_F(CompareBuiltins, SmallIntegersAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(11);
  auto list = [](int64_t v) { return bitstr_to_bitlist(value_bits(hint_from_i64(v))); };
  for (int i = 0; i < 2000; ++i) {
    int64_t scale = (i % 3 == 0) ? 5 : 999999999999999999;
    int64_t a = static_cast<int64_t>(rng() % (2 * scale + 1)) - scale;
    int64_t b = i % 7 == 0 ? a : static_cast<int64_t>(rng() % (2 * scale + 1)) - scale;
    ASSERT_EQ(answers(hint_from_i64(a), hint_from_i64(b)), answers(list(a), list(b))) << a << " " << b;
  }
}

TEST_F(CompareBuiltins, Cmpr) {
  auto cmpr = [](value a, value b) { return std::string(str_view(hint_text(call("cmpr", std::move(a), std::move(b))))); };
  value x = make("i5");
  EXPECT_EQ(cmpr(x, x), "0");
  EXPECT_EQ(cmpr(make("i10"), make("i9")), "1");
  EXPECT_EQ(cmpr(make("i9"), make("i10")), "01");
  value pair = app_make(make("eK"), make("eK"));
  EXPECT_EQ(cmpr(make("eK"), pair), "1");
  EXPECT_EQ(cmpr(pair, make("eK")), "01");
  EXPECT_EQ(cmpr(make("eK"), make("eK")), "0");
}

// Number-shaped terms that are no lists of bits compare without failing.
TEST_F(CompareBuiltins, MalformedNumbersCompare) {
  auto J = [](value b, value rest) { return apply2(harness::leaf("J"), std::move(b), std::move(rest)); };
  const value bad[] = {J(harness::leaf("K"), harness::leaf("X")), J(harness::leaf("H"), harness::leaf("X")),
                       harness::leaf("1,")};
  for (const value& v : bad)
    for (const char* other : {"i3", "o2.5", "eK"}) {
      EXPECT_EQ(answers(v, make(other)).find('?'), std::string::npos);
      EXPECT_EQ(answers(make(other), v).find('?'), std::string::npos);
      EXPECT_TRUE(cell_is_leaf(call("cmpr", v, make(other))));
    }
}

}  // namespace
