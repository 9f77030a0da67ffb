#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "core/values/cray.h"
#include "core/values/post.h"
#include "core/values/printer.h"
#include "core/numbers/real.h"
#include "support/fields.h"
#include "term_text.h"
#include "workload.h"

namespace {

value L(const std::string& t) { return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())); }
value app(value g, value x) { return app_make(std::move(g), std::move(x)); }
value app2(value g, value x, value y) { return app(app(std::move(g), std::move(x)), std::move(y)); }
value array_of(std::vector<value> xs) {
  value c = cray_make_empty(0);
  for (auto& x : xs) c = cray_push_back(std::move(c), std::move(x));
  return c;
}
std::string show(const value& v) { return std::string(str_view(value_show(v))); }

TEST(Printer, JoiningRulesAndLeaves) {
  struct row {
    const char* what;
    value v;
    std::string text;
  } rows[] = {
      {"chain grows in one pair of parentheses", app2(L("g"), L("x"), L("y")), "(g x y)"},
      {"l against l", app(L("g"), L("x")), "(g x)"},
      {"l against n glues", app(L("g"), L("5")), "g5"},
      {"n against n", app(L("5"), L("6")), "(5 6)"},
      {"all-l argument", app(L("g"), L("ab")), "(g ab)"},
      {"mixed classes", app(L("g"), L("a1")), "(g a1)"},
      {"one capital", app(L("g"), L("A")), "gA"},
      {"operator then numbers", app2(L("+"), L("1"), L("2")), "(+1 2)"},
      {"one bracket group glues", app(L("g"), L("[a]")), "g[a]"},
      {"two groups are parenthesized", app(L("g"), app(L("[a]"), L("[b]"))), "(g [a][b])"},
      {"bracket pair prints by rule 2", app(L("[a]"), L("[b]")), "[a][b]"},
      {"bracket leaf prints its text", L("[a[b]]"), "[a[b]]"},
      {"group after an open chain joins it", app2(L("g"), L("x"), L("[a]")), "(g x [a])"},
      {"underscore is class l", app(L("_"), L("a")), "(_ a)"},
      {"n after l-ending chain text", app(app(L("g"), L("5")), L("6")), "(g5 6)"},
      {"high bytes are class m", app(L("g"), L("\xe9")), "g\xe9"},
      {"argument starting with m", app(L("g"), L("+x")), "(g +x)"},
      {"all-n argument after l", app(L("g"), L("12")), "g12"},
      {"all-n argument after n", app(L("7"), L("12")), "(7 12)"},
      {"cycle marker", L(")"), "()"},
      {"error head", L("]"), "()"},
      {"error value with a group", app(L("]"), L("[x]")), "()[x]"},
      {"error value, unit is not a chain", app(L(")"), L("y")), "()y"},
      {"empty-text leaf glues", app(L(""), L("x")), std::string("\0x", 2)},
      {"unbalanced group is not one group", app(L("g"), L("[a")), "(g [a)"},
      {"group followed by more", app(L("g"), app(L("[a]"), L("x"))), "(g [a]x)"},
      {"lambda head", app2(L("\\"), L("a"), L("a")), "(\\a a)"},
      {"empty array", cray_make_empty(0), "cray"},
      {"array", array_of({L("1"), L("2")}), "(/ (/ cray 1) 2)"},
      {"null slot", array_of({L("U")}), "(/ cray Z)"},
      {"array as a function part is a chain", app(array_of({L("1")}), L("x")), "(/ cray 1 x)"},
      {"empty array as argument", app(L("g"), cray_make_empty(0)), "(g cray)"},
      {"array of applications", array_of({app(L("g"), L("x"))}), "(/ cray (g x))"},
      {"post escapes", post_make(text_str("a]\n")), "cape[a[r][p]]"},
      {"empty post", post_make(str()), "cape[]"},
      {"post keeps other bytes", post_make(text_str(std::string("[)\0", 3))), std::string("cape[[q])\0]", 11)},
      {"real", real_from_double(1.0), "real[+1.0000000000000000e+0000]"},
      {"real argument", app(L("g"), real_from_double(-2.5)), "(g real[-2.5000000000000000e+0000])"},
  };
  for (auto& r : rows) EXPECT_EQ(show(r.v), r.text) << r.what;
}

TEST(Printer, ArraysAsBracketData) {
  struct row {
    value v;
    std::string text;
  } rows[] = {
      {cray_make_empty(0), "[]"},
      {array_of({L("5"), L("U")}), "[[\"5][\"Z]]"},
      {array_of({cray_make_empty(0)}), "[[]]"},
      {array_of({array_of({L("x")}), app(L("g"), L("y"))}), "[[[\"x]][\"(g y)]]"},
  };
  for (auto& r : rows) EXPECT_EQ(std::string(str_view(cray_to_zits(r.v))), r.text);
  EXPECT_DEATH(cray_to_zits(L("x")), "ASSERTION FAILED:b:[0-9]+");
}

// The joining rules written directly on whole texts.
std::string reference_show(const value& v) {
  if (cell_is_leaf(v)) return show(v);
  std::string a = reference_show(value_left(v)), b = reference_show(value_right(v));
  auto cls = [](unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z') ? 'l' : (c >= '0' && c <= '9' ? 'n' : 'm'); };
  if (a.size() >= 2 && a[0] == '(' && a[1] != ')') return a.substr(0, a.size() - 1) + " " + b + ")";
  if (!b.empty() && b[0] == '[') {
    int depth = 0;
    size_t i = 0;
    for (; i < b.size(); ++i) {
      depth += b[i] == '[' ? 1 : (b[i] == ']' ? -1 : 0);
      if (depth == 0) break;
    }
    if (i + 1 == b.size()) return a + b;
  }
  if (b.size() >= 2) {
    char c0 = cls(b[0]);
    bool mixed = false;
    for (char c : b) mixed = mixed || cls(c) != c0;
    if (c0 == 'm' || mixed) return "(" + a + " " + b + ")";
  }
  char ca = cls(a.back()), cb = cls(b[0]);
  if (ca == cb && ca != 'm') return "(" + a + " " + b + ")";
  return a + b;
}

TEST(Printer, AgreesWithTheRulesOnWholeTexts) {
  const char* pool[] = {"g", "x", "ab", "a1", "5", "12", "A", "+", "[a]", "[]", "[[a]b]", ")", "]", "_", "[", "]]", "[a"};
  std::mt19937 rng(7);
  std::function<value(int)> gen = [&](int depth) -> value {
    if (depth == 0 || rng() % 3 == 0) {
      if (rng() % 8 == 0) return array_of({L(pool[rng() % 17])});
      return L(pool[rng() % 17]);
    }
    return app(gen(depth - 1), gen(depth - 1));
  };
  for (int i = 0; i < 3000; ++i) {
    value v = gen(6);
    ASSERT_EQ(show(v), reference_show(v)) << term_text(v);
  }
}

// A list of ten million elements (two million in the sanitizer build, still
// far deeper than the native stack could recurse): ((J x) ((J x) ... K)).
TEST(PrinterDeep, TenMillionElementList) {
  constexpr int64_t n = 10'000'000 / workload_divisor;
  value head = app(L("J"), L("x"));
  value list = L("K");
  for (int64_t i = 0; i < n; ++i) list = app(head, std::move(list));
  str text = value_show(list);
  ASSERT_EQ(str_len(text), 5 * n - 2);  // the innermost ((J x) K) glues: JxK
  std::string_view t = str_view(text);
  EXPECT_EQ(t.substr(0, 11), "(Jx (Jx (Jx");
  EXPECT_EQ(t.substr(t.size() - static_cast<size_t>(n) - 2, 4), "JxK)");
  EXPECT_EQ(t.find_first_not_of(')', t.size() - static_cast<size_t>(n) + 1), std::string_view::npos);
}

TEST(PrinterDeep, LongChainsAndDeepArrays) {
  // (g a a ... a): a left-nested chain of a million arguments.
  value chain = L("g");
  for (int i = 0; i < 1'000'000; ++i) chain = app(std::move(chain), L("a"));
  str text = value_show(chain);
  EXPECT_EQ(str_len(text), 2 + 1 + 2 * 1'000'000);
  // Arrays nested 100,000 deep.
  value a = cray_make_empty(0);
  for (int i = 0; i < 100'000; ++i) a = array_of({std::move(a)});
  EXPECT_EQ(str_len(value_show(a)), 100'000 * 9 + 4);  // "(/ cray " + inner + ")"
  EXPECT_EQ(str_len(cray_to_zits(a)), 2 * 100'001);
  // A bracket literal nested 100,000 deep as an argument: one group.
  std::string nested = std::string(100'000, '[') + std::string(100'000, ']');
  EXPECT_EQ(str_len(value_show(app(L("g"), L(nested)))), 1 + 200'000);
}

}  // namespace
