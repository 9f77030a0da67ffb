#include <gtest/gtest.h>

#include <random>

#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/machine/subst.h"
#include "term_text.h"

namespace {

value L(const char* t) { return leaf_from_cstr(t); }
value A(value g, value x) { return app_make(std::move(g), std::move(x)); }
value lam(const char* v, value body) { return A(A(L("\\"), L(v)), std::move(body)); }
value brace(const char* a, value b, value c) { return A(A(A(L("{"), L(a)), std::move(b)), std::move(c)); }

class Subst : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
  std::string sub(value t, const char* x) { return term_text(value_subst(std::move(t), L("v"), static_cast<unsigned char>(x[0]))); }
};

TEST_F(Subst, ReplacesFreeOccurrencesOnly) {
  struct row {
    value term;
    const char* want;
  } rows[] = {
      {L("x"), "v"},
      {A(L("x"), L("y")), "(v y)"},
      {lam("x", L("x")), "((\\ x) x)"},
      {lam("y", A(L("x"), L("y"))), "((\\ y) (v y))"},
      {brace("x", L("x"), L("x")), "((({ x) v) x)"},
      {brace("y", L("x"), L("x")), "((({ y) v) v)"},
      {A(L("5"), L("x")), "(5 v)"},
  };
  for (auto& r : rows) EXPECT_EQ(sub(std::move(r.term), "x"), r.want);
}

TEST_F(Subst, SharesEverythingThatDoesNotHoldTheVariable) {
  value big = L("K");
  for (int i = 0; i < 1000; ++i) big = A(std::move(big), L("1"));
  value t = A(big, L("x"));
  value r = value_subst(t, L("v"), 'x');
  EXPECT_EQ(cell_left(r.c), big.c);
  value same = value_subst(big, L("v"), 'x');
  EXPECT_EQ(same.c, big.c);
  // The function part of a lambda is shared too.
  value l = lam("y", A(L("x"), L("y")));
  value rl = value_subst(l, L("v"), 'x');
  EXPECT_EQ(cell_left(rl.c), cell_left(l.c));
}

TEST_F(Subst, LeavesWithLengthFieldsAreNeverReplaced) {
  // "[" leaves, numerals and arrays keep lengths in the field, not masks.
  value b = L("[abcdefgh]");  // length 10: bit of 'b' and 'd' set
  EXPECT_EQ(value_subst(b, L("v"), 'b').c, b.c);
  value n = L("12345678901234567890123");  // length 23
  EXPECT_EQ(value_subst(n, L("v"), 'a').c, n.c);
}

TEST_F(Subst, TheValueIsSharedByEveryOccurrence) {
  value v = L("v");
  value r = value_subst(A(L("x"), L("x")), v, 'x');
  EXPECT_EQ(cell_left(r.c), v.c);
  EXPECT_EQ(cell_right(r.c), v.c);
  EXPECT_EQ(cell_count(v.c), 3u);
}

TEST_F(Subst, DeepTermsUseNoNativeStack) {
  value t = L("x");
  for (int i = 0; i < 1'000'000; ++i) t = A(L("I"), std::move(t));
  value r = value_subst(t, L("v"), 'x');
  cell* c = r.c;
  while (!cell_is_leaf(c)) c = cell_right(c);
  EXPECT_TRUE(leaf_is(c, "v"));
}

// The one-walk substitution of all parameters must equal substituting the
// values one by one, the last one first, on terms with lambdas and braces
// that bind the same letters, shallow and deeper than the walk's recursion.
value random_term(std::mt19937& rng, int depth) {
  static const char* const letters[] = {"a", "b", "c", "d"};
  auto letter = [&] { return L(letters[rng() % 4]); };
  if (depth == 0 || rng() % 5 == 0) return rng() % 4 ? letter() : L("K");
  switch (rng() % 4) {
    case 0: return lam(letters[rng() % 4], random_term(rng, depth - 1));
    case 1: return brace(letters[rng() % 4], random_term(rng, depth - 1), random_term(rng, depth - 1));
    default: return A(random_term(rng, depth - 1), random_term(rng, depth - 1));
  }
}

TEST_F(Subst, AllParametersAtOnceEqualOneByOne) {
  std::mt19937 rng(7);
  const unsigned char letters[] = {'a', 'b', 'a', 'c'};  // a repeats: the later one wins
  value vals[] = {L("1"), L("2"), L("3"), A(L("K"), L("4"))};
  cell* raw[] = {vals[0].c, vals[1].c, vals[2].c, vals[3].c};
  for (int i = 0; i < 400; ++i) {
    value t = random_term(rng, 7);
    if (i % 40 == 0) {
      // Deeper than the recursive part of both walks.
      for (int j = 0; j < 300; ++j) t = rng() % 3 ? A(random_term(rng, 2), std::move(t)) : lam(j % 2 ? "c" : "d", std::move(t));
    }
    value one = t;
    for (int k = 3; k >= 0; --k) one = value_subst(std::move(one), vals[k], letters[k]);
    value all = value_subst_many(t, raw, letters, 4);
    ASSERT_EQ(term_text(all), term_text(one)) << i;
  }
}

TEST_F(Subst, DeepFunctionPartsGiveTheSameAsOneByOne) {
  // Nested deeper in function parts than the walk recurses, with brace forms
  // and lambdas on the way, and lists in argument parts below.
  std::mt19937 rng(11);
  const unsigned char letters[] = {'a', 'b', 'c'};
  value vals[] = {L("1"), L("2"), A(L("K"), L("3"))};
  cell* raw[] = {vals[0].c, vals[1].c, vals[2].c};
  for (int i = 0; i < 20; ++i) {
    value t = random_term(rng, 3);
    for (int j = 0; j < 600; ++j) {
      switch (rng() % 4) {
        case 0: t = brace(j % 2 ? "a" : "d", std::move(t), random_term(rng, 2)); break;
        case 1: t = lam(j % 3 ? "d" : "b", std::move(t)); break;
        default: t = A(std::move(t), rng() % 2 ? random_term(rng, 2) : A(A(L("J"), L("c")), random_term(rng, 2)));
      }
    }
    value one = t;
    for (int k = 2; k >= 0; --k) one = value_subst(std::move(one), vals[k], letters[k]);
    ASSERT_EQ(term_text(value_subst_many(t, raw, letters, 3)), term_text(one)) << i;
  }
}

TEST(SubstDeath, LetterOutsideTheAlphabetFails) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(value_subst(leaf_from_cstr("K"), leaf_from_cstr("v"), 'A'), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
