#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/machine/subst.h"
#include "support/memory_regions.h"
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

// The pool's free list made to give cells in address order: every cell it
// holds is taken, and held until the end, up to the first cell of a chunk
// cut afresh, after which the chunk's cells come in order.
class fresh_cells {
 public:
  fresh_cells() {
    int64_t cut = platform_memory_counted().chunks_cut;
    while (platform_memory_counted().chunks_cut == cut) {
      cell* c = cell_app_alloc();
      c->header = 1;
      held_.push_back(c);
    }
  }
  ~fresh_cells() {
    for (cell* c : held_) cell_app_dispose(c);
  }

 private:
  std::vector<cell*> held_;
};

// The cells of the list (((J h) rest) cells and their (J h) parts) that lie
// more than four cells away from their like one element before: the cells
// that a walk along the list finds out of the way of the ones it read.
int64_t scattered(const cell* l) {
  auto far = [](const cell* a, const cell* b) {
    intptr_t d = reinterpret_cast<intptr_t>(a) - reinterpret_cast<intptr_t>(b);
    return d > 4 * intptr_t(sizeof(app_cell)) || d < -4 * intptr_t(sizeof(app_cell));
  };
  int64_t n = 0;
  for (const cell* next = cell_right(l); !cell_is_leaf(next); l = next, next = cell_right(next))
    n += far(next, l) + far(cell_left(next), cell_left(l));
  return n;
}

// A list as a loop that takes it apart releases it: each cell as soon as its
// rest is held.
void release_from_the_front(value l) {
  while (!cell_is_leaf(l.c)) l = value_of(cell_right(l.c));
}

TEST_F(Subst, ListsMadeCallAfterCallStayInNeighbouringCells) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizer build allocates every cell apart";
#endif
  // A deep body called again and again, each list released before the next
  // call, either whole or as a loop takes it apart: each call must make its
  // list in the cells the last one released, in their order or the reverse,
  // not scattered over the pool, where every cell read would be a miss.
  constexpr int levels = 50000;
  value body = L("K");
  for (int i = 0; i < levels; ++i) body = A(A(L("J"), L("y")), std::move(body));
  value one = L("1");
  cell* vals[] = {one.c};
  const unsigned char letters[] = {'y'};
  fresh_cells fresh;
  for (bool whole : {true, false}) {
    for (int call = 0; call < 8; ++call) {
      value l = value_subst_many(body, vals, letters, 1);
      ASSERT_LT(scattered(l.c), levels / 100) << (whole ? "released whole" : "taken apart") << ", call " << call;
      if (whole) l = value();
      else release_from_the_front(std::move(l));
    }
  }
}

TEST(SubstDeath, LetterOutsideTheAlphabetFails) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(value_subst(leaf_from_cstr("K"), leaf_from_cstr("v"), 'A'), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
