#include <gtest/gtest.h>

#include <string>

#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/machine/machine.h"
#include "core/linker/link_passes.h"
#include "core/reader/program_load.h"
#include "term_text.h"

namespace {

// A term read from program text whose back-quotes carry the given line.
value quoted_term(const std::string& text, int64_t line) {
  value t = term_of(text);
  numbag lines;
  for (int i = 0; i < 8; ++i) lines.insert_multi(line);
  build_number_quotes(t, lines);
  lines.clear();
  return t;
}

TEST(LinkPasses, SplitPairs) {
  struct row {
    const char* in;
    const char* out;
  } rows[] = {
      {"p q{v}c", "((({ q) v) ((({ p) (q K)) ((({ q) (q H)) c)))"},
      // The bracketed operator name stays in both binders; the uses hold it bare.
      {"p[+]{v}c", "((({ [+]) v) ((({ p) (+ K)) ((({ [+]) (+ H)) c)))"},
      // Not two definable leaves: left for the funky check.
      {"p 5{v}c", "((({ (p 5)) v) c)"},
      {"(p q r){v}c", "((({ ((p q) r)) v) c)"},
      // Pairs inside the value and the body are split too.
      {"a b{c d{1}c}a",
       "((({ b) ((({ d) 1) ((({ c) (d K)) ((({ d) (d H)) c)))) ((({ a) (b K)) ((({ b) (b H)) a)))"},
      {"f(x\\x)", "(f ((\\ x) x))"},
  };
  for (const row& r : rows) EXPECT_EQ(term_text(build_split_pairs(term_of(r.in))), r.out) << r.in;
}

TEST(LinkPasses, FindFunky) {
  struct row {
    const char* in;
    const char* found;
  } rows[] = {
      {"(a b)\\a", "((\\ (a b)) a)"},
      {"a\\b\\b", "8"},
      {"(1\\x)(2\\y)", "((\\ 1) x)"},  // the first met, function part first
      {"p 5{v}c", "((({ (p 5)) v) c)"},
      {"x{1\\y}z", "((\\ 1) y)"},      // the value part is searched
      {"x{v}(f(1\\y))", "((\\ 1) y)"},  // and the body
      {"[+]\\a", "8"},
      {"A\\A", "8"},
      {"f(g 1)", "8"},
      {"7", "8"},
  };
  for (const row& r : rows) EXPECT_EQ(term_text(build_find_funky(term_of(r.in))), r.found) << r.in;
}

TEST(LinkPasses, RenameLocal) {
  struct row {
    const char* in;
    const char* name;
    char letter;
    const char* out;
  } rows[] = {
      {"go\\go 3", "go", 'b', "((\\ b) (b 3))"},
      {"(go\\go)go", "go", 'b', "(((\\ b) b) b)"},  // scope is not tracked
      {"[+]\\a+1", "+", 'c', "((\\ c) ((c a) 1))"},
      {"go{go 1}go", "go", 'z', "((({ z) (z 1)) z)"},
      {"gone\\go", "go", 'a', "((\\ gone) a)"},  // exact texts only
      {"f[+]", "+", 'a', "(f [+])"},            // bracket data is no name
  };
  for (const row& r : rows)
    EXPECT_EQ(term_text(build_rename_local(term_of(r.in), text_str(r.name), static_cast<unsigned char>(r.letter))), r.out)
        << r.in;
  EXPECT_DEATH(build_rename_local(term_of("x"), text_str("x"), '1'), "ASSERTION FAILED:b:10046");
}

class Quote : public ::testing::Test {
 protected:
  void SetUp() override {
    program_load_prelude();
    program_load(text_str("1"));
  }
};

TEST_F(Quote, ClosedTermsAreEvaluatedOpenOnesWrapped) {
  struct row {
    const char* name;
    const char* in;
    const char* out;
  } rows[] = {
      {"f", "`(K 5 7)", "5"},
      {"f", "`(2+3)", "5"},
      {"f", "g(`(K 5 7))", "(g 5)"},
      {"f", "`(K(`(K 1 2))3)", "1"},
      {"f", "a\\`a", "((\\ a) ((((U 3) [f]) [a]) a))"},
      {"", "`U", "((((U 3) []) [U]) U)"},  // U itself is never evaluated
      {"f", "a\\`(`(K 1 2) a)", "((\\ a) ((((U 3) [f]) [(` (K1 2) a)]) (1 a)))"},
  };
  for (const row& r : rows) EXPECT_EQ(term_text(build_quote(text_str(r.name), quoted_term(r.in, 3), eval)), r.out) << r.in;
}

TEST_F(Quote, UnchangedTermsComeBackAsTheSameCells) {
  value t = term_of("f(g x\\x)(h 2)");
  value q = build_quote(text_str("f"), t, eval);
  EXPECT_EQ(q.c, t.c);
  value mixed = quoted_term("f(g x\\x)(`(K 1 2))", 1);
  value m = build_quote(text_str("f"), mixed, eval);
  EXPECT_NE(m.c, mixed.c);
  EXPECT_EQ(cell_left(m.c), cell_left(mixed.c));  // the untouched part is shared
}

// Passes over a term as deep as program text can make one: a chain of a
// hundred thousand operands, and a right spine of a million cells.
TEST_F(Quote, DeepTermsUseNoNativeRecursion) {
  std::string chain = "1";
  for (int i = 1; i < 100000; ++i) chain += "+1";
  value deep = leaf_from_cstr("x");
  for (int i = 0; i < 1000000; ++i) deep = app_make(leaf_from_cstr("g"), std::move(deep));
  for (value t : {term_of(chain), deep}) {
    EXPECT_EQ(build_split_pairs(t).c != nullptr, true);
    EXPECT_TRUE(cell_is_leaf(build_find_funky(t)));
    value renamed = build_rename_local(t, text_str("x"), 'y');
    EXPECT_EQ(build_quote(text_str("f"), t, eval).c, t.c);
  }
}

}  // namespace
