#include <gtest/gtest.h>

#include <string>

#include "core/reader/checker.h"
#include "core/reader/source.h"

namespace {

std::string as_std(const str& s) { return std::string(str_view(s)); }
std::string d(int64_t p) { return as_std(digit64_text(p)); }

struct outcome {
  bool ok;
  report r;
  int64_t pos;
};

outcome check(const std::string& text) {
  outcome o{false, report_make(), -7};
  o.r.way = str_from_text("way");  // never touched
  o.ok = source_check_brackets(str_from_bytes(text.data(), static_cast<int64_t>(text.size())), o.r, o.pos);
  EXPECT_EQ(as_std(o.r.way), "way");
  return o;
}

TEST(Checker, AcceptedTexts) {
  const char* texts[] = {"",        " \n ",     "[(]",        "g(a,b)",   "a,b,",       "x{a,b}y", "[(a,b)]",
                         "g(a)(b,c)", "g()",    "f(g(a,b),c)", "[x](a,b)", "(g)(a,b)",   "K(a,b)",  "1(a,b)",
                         "{,}",     "g({a,b})", "[[[]]](,)",  "a\\b,c",   "g\r(a,b)",   "((a))",   "g(a,(b)(c,d))"};
  for (const char* t : texts) {
    outcome o = check(t);
    EXPECT_TRUE(o.ok) << t << ": " << as_std(o.r.say);
    EXPECT_EQ(as_std(o.r.type), "check") << t;
    EXPECT_EQ(o.pos, -7) << t;
  }
}

TEST(Checker, ErrorsFieldByField) {
  std::string fit0 = "'(' at [" + d(0) + "] doesn't fit ']' at [" + d(1) + "].";
  std::string fit2 = "'{' at [" + d(2) + "] doesn't fit ')' at [" + d(4) + "].";
  auto comma = [](int64_t p) { return "Comma at [" + d(p) + "] is not part of a valid call list."; };
  struct row {
    std::string text, type, say, vip, tip;
    int64_t pos;
  } rows[] = {
      {")", "match", "Dangling right-parenthesis at [" + d(0) + "].", d(0), "", 0},
      {" }", "match", "Dangling right-wing at [" + d(1) + "].", d(1), "", 1},
      {"ab]", "match", "Dangling right-bracket at [" + d(2) + "].", d(2), "", 2},
      {"(]", "match", fit0, d(0), d(1), 0},
      {"a({x)", "match", fit2, d(2), d(4), 2},
      {"((", "match", "Dangling left-parenthesis at [" + d(1) + "].", d(1), "", 1},
      {"[)", "match", "Dangling left-bracket at [" + d(0) + "].", d(0), "", 0},
      {"x{", "match", "Dangling left-wing at [" + d(1) + "].", d(1), "", 1},
      {"(a,b)", "comma", comma(2), d(2), "", 2},
      {"g (a,b)", "comma", comma(4), d(4), "", 4},
      {"x+(a,b)", "comma", comma(4), d(4), "", 4},
      {"g(a,(b,c))", "comma", comma(6), d(6), "", 6},
      {"(a,b,c)", "comma", comma(2), d(2), "", 2},
      {"g\n(a,b)", "comma", comma(4), d(4), "", 4},
      {"(a,b)+(c,d)", "comma", comma(8), d(8), "", 8},  // the rightmost group is met first
      // Groups that the parser reads as plain groups, not call lists.
      {"((a,b))", "comma", comma(3), d(3), "", 3},
      {"((K,x))", "comma", comma(3), d(3), "", 3},
      {"x{(a,b)}y", "comma", comma(4), d(4), "", 4},
      {"a{b}(c,d)", "comma", comma(6), d(6), "", 6},
      {"~(a,b)", "comma", comma(3), d(3), "", 3},
      {"!(a,b)", "comma", comma(3), d(3), "", 3},
      {"$(a,b)", "comma", comma(3), d(3), "", 3},
      {"\"(a,b)", "comma", comma(3), d(3), "", 3},
      {"`(a,b)", "comma", comma(3), d(3), "", 3},
      // Bracket errors come first, left to right; the dangling opener last.
      {"(a,b))", "match", "Dangling right-parenthesis at [" + d(5) + "].", d(5), "", 5},
      {"((]", "match", "'(' at [" + d(1) + "] doesn't fit ']' at [" + d(2) + "].", d(1), d(2), 1},
  };
  for (const auto& r : rows) {
    outcome o = check(r.text);
    EXPECT_FALSE(o.ok) << r.text;
    EXPECT_EQ(as_std(o.r.type), r.type) << r.text;
    EXPECT_EQ(as_std(o.r.say), r.say) << r.text;
    EXPECT_EQ(as_std(o.r.vip), r.vip) << r.text;
    EXPECT_EQ(as_std(o.r.tip), r.tip) << r.text;
    EXPECT_EQ(o.pos, r.pos) << r.text;
  }
}

TEST(Checker, RightWingAtStartIsTheWayOut) {
  const std::string say =
      "Programmatically generated error. The first character in the program is right wing. This error can be used "
      "by the road function to exit the program immediately with a short message.";
  std::string hundred(100, 'x');
  hundred[0] = 'a';
  struct row {
    std::string text, tip;
  } rows[] = {{"}", ""}, {"}bye", "bye"}, {"}" + hundred, hundred.substr(0, 72)}, {"}(", "("}};
  for (const auto& r : rows) {
    outcome o = check(r.text);
    EXPECT_FALSE(o.ok);
    EXPECT_EQ(as_std(o.r.type), "error");
    EXPECT_EQ(as_std(o.r.say), say);
    EXPECT_EQ(as_std(o.r.tip), r.tip);
    EXPECT_EQ(as_std(o.r.vip), "");
    EXPECT_EQ(o.pos, -7);  // untouched
  }
}

// Brackets of every kind nest as deep as memory lets: what `lisp` writes
// of a list of a million elements reads back.
TEST(Checker, NestingIsBoundedByMemoryOnly) {
  const int64_t deep = 1000000;
  auto nest = [](int64_t k, char open, char close) { return std::string(k, open) + "x" + std::string(k, close); };
  EXPECT_TRUE(check(nest(deep, '(', ')')).ok);
  EXPECT_TRUE(check(nest(deep, '{', '}')).ok);
  EXPECT_TRUE(check(nest(deep, '[', ']')).ok);
  EXPECT_TRUE(check("(" + nest(deep, '[', ']') + ")").ok);
  std::string mixed;
  for (int64_t k = 0; k < deep; ++k) mixed += k % 2 ? "{" : "g(";
  for (int64_t k = deep; k-- > 0;) mixed += k % 2 ? "}" : ")";
  EXPECT_TRUE(check(mixed).ok);
  // Still paired: one closer short at the bottom is reported at the top.
  outcome o = check(nest(deep, '(', ')').substr(1));
  EXPECT_FALSE(o.ok);
  EXPECT_EQ(as_std(o.r.type), "match");
  EXPECT_EQ(as_std(o.r.say), "Dangling right-parenthesis at [" + d(2 * deep - 1) + "].");
}

TEST(Checker, BracketKind) {
  EXPECT_EQ(as_std(bracket_kind('(')), "parenthesis");
  EXPECT_EQ(as_std(bracket_kind(')')), "parenthesis");
  EXPECT_EQ(as_std(bracket_kind('[')), "bracket");
  EXPECT_EQ(as_std(bracket_kind(']')), "bracket");
  EXPECT_EQ(as_std(bracket_kind('{')), "wing");
  EXPECT_EQ(as_std(bracket_kind('}')), "wing");
  EXPECT_DEATH(bracket_kind('a'), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
