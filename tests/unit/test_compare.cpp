#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/numbers/bits.h"
#include "core/values/compare.h"
#include "core/values/cray.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/values/zits.h"
#include "term_text.h"

namespace {

value L(const std::string& t) { return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())); }
value app(value g, value x) { return app_make(std::move(g), std::move(x)); }
value post(const std::string& s) { return post_make(text_str(s)); }
value real(double x) { return real_from_double(x); }
value numb(int64_t n) { return hint_to_numb(hint_from_i64(n)); }
// The integer as an explicit bit list rather than a numeral leaf.
value int_list(const char* numeral) { return bitstr_to_bitlist(bits_of_numeral(str_from_text(numeral))); }
value array_of(std::vector<value> xs) {
  value c = cray_make_empty(0);
  for (auto& x : xs) c = cray_push_back(std::move(c), std::move(x));
  return c;
}

// The four answers for (a, b) as one text: diff, same, gteq, less.
std::string answers(const value& a, const value& b) {
  std::string s;
  for (auto op : {value_diff, value_same, value_gteq, value_less}) {
    value out;
    op(out, a, b);
    EXPECT_TRUE(cell_is_leaf(out));
    s += leaf_is(out, "K") ? 'K' : (leaf_is(out, "H") ? 'H' : '?');
  }
  return s;
}

class Compare : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
};

// Answers are diff, same, gteq, less.
TEST_F(Compare, AcrossAndWithinAllKinds) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  value nan_cell = real(nan);
  value one_nan = array_of({nan_cell});
  struct row {
    const char* what;
    value a, b;
    const char* expect;
  } rows[] = {
      // Across kinds: a < c < e < i < o < r < u.
      {"post < cray", post("ab"), array_of({}), "KHHK"},
      {"cray > post", array_of({}), post("ab"), "KHKH"},
      {"cray < void", array_of({}), L("K"), "KHHK"},
      {"void < hint", L("K"), L("5"), "KHHK"},
      {"hint < numb of the same value", L("5"), numb(5), "KHHK"},
      {"numb < real", numb(9), real(-1.0), "KHHK"},
      {"real < zits", real(1e300), L("[]"), "KHHK"},
      {"zits > post", L("[]"), post("zz"), "KHKH"},
      // void: the term order.
      {"H before K", L("H"), L("K"), "KHHK"},
      {"separate equal leaves", L("K"), L("K"), "HKKH"},
      {"separate equal applications", app(L("g"), L("x")), app(L("g"), L("x")), "HKKH"},
      {"leaf before application", L("Z"), app(L("g"), L("x")), "KHHK"},
      // post: byte-text order of the payloads.
      {"post prefix first", post("ab"), post("abc"), "KHHK"},
      {"post not length first", post("b"), post("abc"), "KHKH"},
      {"post equal", post("ab"), post("ab"), "HKKH"},
      {"post past a NUL", post(std::string("a\0b", 3)), post(std::string("a\0c", 3)), "KHHK"},
      {"post bytes unsigned", post("\xc8"), post("A"), "KHKH"},
      // cray: elementwise.
      {"two empty arrays", array_of({}), array_of({}), "HKKH"},
      {"proper prefix first", array_of({L("1"), L("2")}), array_of({L("1"), L("2"), L("3")}), "KHHK"},
      {"first difference decides", array_of({L("1"), L("3")}), array_of({L("1"), L("2"), L("3")}), "KHKH"},
      {"null slots equal", array_of({L("U")}), array_of({L("U")}), "HKKH"},
      {"null slot equals Z", array_of({L("U")}), array_of({L("Z")}), "HKKH"},
      {"one NaN cell in both", one_nan, array_of({nan_cell}), "HKKH"},
      {"two NaN cells", array_of({real(nan)}), array_of({real(nan)}), "KHHH"},
      {"nested arrays", array_of({array_of({L("1")})}), array_of({array_of({L("2")})}), "KHHK"},
      {"NaN after the deciding pair", array_of({L("1"), real(nan)}), array_of({L("2"), real(nan)}), "KHHK"},
      {"kinds inside arrays", array_of({post("z")}), array_of({L("K")}), "KHHK"},
      // hint: equality by numeral text, order by value.
      {"equal integers", L("5"), L("5"), "HKKH"},
      {"leaf and list of one integer", L("5"), int_list("5"), "HKKH"},
      {"negative before positive", L("05"), L("5"), "KHHK"},
      {"by value, not by text", L("12"), L("5"), "KHKH"},
      {"list against leaf", int_list("07"), L("03"), "KHHK"},
      // numb.
      {"numbs by value", numb(5), numb(7), "KHHK"},
      {"equal numbs", numb(5), numb(5), "HKKH"},
      {"negative numb", numb(-5), numb(-7), "KHKH"},
      // real: IEEE.
      {"+0.0 equals -0.0", real(0.0), real(-0.0), "HKKH"},
      {"reals by value", real(1.0), real(2.0), "KHHK"},
      {"infinity", real(INFINITY), real(1e308), "KHKH"},
      {"two NaN cells", real(nan), real(nan), "KHHH"},
      {"NaN the same cell", nan_cell, nan_cell, "HKHH"},
      {"NaN against a number", real(nan), real(1.0), "KHHH"},
      // zits: flattened texts.
      {"zits prefix first", L("[ab]"), L("[abc]"), "KHHK"},
      {"zits byte order", L("[b]"), L("[ab]"), "KHKH"},
      {"application equals its flat leaf", app(L("[a]"), L("[b]")), L("[a[b]]"), "HKKH"},
      {"empty zits", L("[]"), L("[]"), "HKKH"},
  };
  for (auto& r : rows) EXPECT_EQ(answers(r.a, r.b), r.expect) << r.what;
}

TEST_F(Compare, ArrayOperationsAndPostOrder) {
  value nan_cell = real(std::nan(""));
  value a = array_of({nan_cell}), b = array_of({nan_cell});
  value out;
  value_gteq(out, a, b);
  EXPECT_TRUE(leaf_is(out, "K"));
  value_same(out, a, b);
  EXPECT_TRUE(leaf_is(out, "K"));
  value c = array_of({real(std::nan(""))});
  value_gteq(out, a, c);
  EXPECT_TRUE(leaf_is(out, "H"));
  value_less(out, a, c);
  EXPECT_TRUE(leaf_is(out, "H"));
  value_diff(out, a, c);
  EXPECT_TRUE(leaf_is(out, "K"));
}

// Integers whose lengths or signs differ, and bracket data whose first
// bytes do, are told apart without their texts: a long integer result
// keeps its digits unwritten, a bracket leaf is neither copied nor joined.
TEST_F(Compare, DecidedByLengthSignOrFirstByte) {
  value big = hint_powa(hint_from_i64(10), hint_from_i64(300000));
  value half = hint_mult(hint_from_i64(9), hint_powa(hint_from_i64(10), hint_from_i64(150000)));
  value below = hint_mult(hint_from_i64(-1), big);
  for (const value* v : {&big, &half, &below}) ASSERT_TRUE(leaf_text_pending(v->c));
  EXPECT_EQ(answers(big, half), "KHKH");
  EXPECT_EQ(answers(half, big), "KHHK");
  EXPECT_EQ(answers(big, hint_from_i64(0)), "KHKH");
  EXPECT_EQ(answers(below, big), "KHHK");
  EXPECT_EQ(answers(below, hint_from_i64(-5)), "KHHK");
  for (const value* v : {&big, &half, &below}) EXPECT_TRUE(leaf_text_pending(v->c));

  value as = L("[" + std::string(300000, 'a') + "]"), bs = L("[" + std::string(150000, 'b') + "]");
  int64_t before = zits_bytes_written();
  EXPECT_EQ(answers(as, bs), "KHHK");
  EXPECT_EQ(answers(as, app(bs, L("[x]"))), "KHHK");
  EXPECT_LE(zits_bytes_written() - before, 1024);
}

TEST_F(Compare, DeepData) {
  // Arrays nested 100,000 deep, built separately, compare element by element.
  constexpr int depth = 100'000;
  auto nested = [](const char* inner) {
    value a = array_of({L(inner)});
    for (int i = 0; i < depth; ++i) a = array_of({std::move(a)});
    return a;
  };
  EXPECT_EQ(answers(nested("1"), nested("1")), "HKKH");
  EXPECT_EQ(answers(nested("1"), nested("2")), "KHHK");
  // Bracket literals nested 100,000 deep.
  std::string open(depth, '['), close(depth, ']');
  EXPECT_EQ(answers(L(open + "a" + close), L(open + "b" + close)), "KHHK");
  // Long lists compare in the term order.
  auto list = [](const char* last) {
    value l = L(last);
    for (int i = 0; i < 1'000'000; ++i) l = app(app(L("J"), L("x")), std::move(l));
    return l;
  };
  EXPECT_EQ(answers(list("y"), list("y")), "HKKH");
  EXPECT_EQ(answers(list("y"), list("z")), "KHHK");
}

}  // namespace
