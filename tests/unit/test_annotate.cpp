#include <gtest/gtest.h>

#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/kinds.h"
#include "term_text.h"

namespace {

class Annotate : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
};

value L(const char* t) { return leaf_from_cstr(t); }
value A(value g, value x) { return app_make(std::move(g), std::move(x)); }

struct facts {
  int64_t arity;
  bool pending;
  uint64_t mask;
};

facts facts_of(const value& v) {
  value_annotate(v);
  return {cell_arity(v.c), cell_pending(v.c), cell_mask(v.c)};
}

TEST_F(Annotate, WorkedValues) {
  struct row {
    const char* name;
    value term;
    facts want;
  };
  const uint64_t bit_a = 1, bit_b = 2;
  row rows[] = {
      {"K", L("K"), {2, false, 0}},
      {"(K 5)", A(L("K"), L("5")), {1, false, 0}},
      {"((K 5) 6)", A(A(L("K"), L("5")), L("6")), {0, false, 0}},
      {"a", L("a"), {11, false, bit_a}},
      {"(a 5)", A(L("a"), L("5")), {11, false, bit_a}},
      {"(\\ a)", A(L("\\"), L("a")), {2, false, bit_a}},
      {"((\\ a) (a b))", A(A(L("\\"), L("a")), A(L("a"), L("b"))), {1, false, bit_b}},
      {"(K ((K 5) 6))", A(L("K"), A(A(L("K"), L("5")), L("6"))), {1, true, 0}},
      {"5", L("5"), {1, false, 0}},
      {"q undefined", L("q"), {11, false, uint64_t(1) << 16}},
  };
  for (auto& r : rows) {
    facts f = facts_of(r.term);
    EXPECT_EQ(f.arity, r.want.arity) << r.name;
    EXPECT_EQ(f.pending, r.want.pending) << r.name;
    EXPECT_EQ(f.mask, r.want.mask) << r.name;
  }
}

TEST_F(Annotate, BraceFormBindsItsBinderInTheBodyOnly) {
  // ((({ p) q) r) with p = a, q = (b c), r = (a d): mask(q) | (mask(r) & ~mask(p))
  value t = A(A(A(L("{"), L("a")), A(L("b"), L("c"))), A(L("a"), L("d")));
  facts f = facts_of(t);
  EXPECT_EQ(f.mask, (uint64_t(1) << 1) | (uint64_t(1) << 2) | (uint64_t(1) << 3));
  EXPECT_EQ(f.arity, 0);
}

TEST_F(Annotate, ArityLimits) {
  // Twelve leading lambdas give the name arity 11, like a variable.
  value body = L("Z");
  for (int i = 0; i < 12; ++i) body = A(A(L("\\"), L("x")), std::move(body));
  definitions_get().at(str_from_text("many")) = body;
  EXPECT_EQ(value_arity(L("many")), 11);
  EXPECT_EQ(value_arity(A(L("many"), L("1"))), 11);
  // Applying a term of arity -51 keeps -51.
  value t = L("I");
  for (int i = 0; i < 60; ++i) t = A(std::move(t), L("1"));
  EXPECT_EQ(value_arity(t), -51);
}

TEST_F(Annotate, BracketData) {
  value l = L("[ab]");
  EXPECT_TRUE(value_is_zits(l));
  value pair = A(L("[a]"), L("[bc]"));
  EXPECT_TRUE(value_is_zits(pair));
  EXPECT_EQ(cell_field(pair.c), 7u);  // 3 + 4
  value small = A(L("[a]"), A(L("[]"), L("[]")));
  EXPECT_TRUE(value_is_zits(small));
  EXPECT_EQ(cell_field(small.c), 7u);  // 3 + (2 + 2)
  value applied = A(L("[a]"), L("5"));
  EXPECT_FALSE(value_is_zits(applied));
  EXPECT_EQ(value_arity(applied), 0);
  EXPECT_TRUE(value_is_final(L("[a]")));
  EXPECT_EQ(value_arity(L("[]")), 1);
  EXPECT_TRUE(value_is_closed(pair));
}

TEST_F(Annotate, LambdaIsNeverPending) {
  value lam = A(A(L("\\"), L("x")), A(A(L("K"), L("5")), L("6")));
  EXPECT_FALSE(facts_of(lam).pending);
  EXPECT_TRUE(value_is_final(lam));
}

TEST_F(Annotate, FormsAndAffineHeads) {
  EXPECT_EQ(value_form(L("\\")), form::other);
  EXPECT_EQ(value_form(A(A(L("\\"), L("a")), L("b"))), form::lambda);
  EXPECT_EQ(value_form(A(A(A(L("{"), L("a")), L("b")), L("c"))), form::brace);
  EXPECT_EQ(value_form(A(A(L("{"), L("a")), L("b"))), form::other);
  EXPECT_TRUE(head_is_affine(A(A(L("K"), L("1")), L("2"))));
  EXPECT_FALSE(head_is_affine(A(A(L("S"), L("1")), L("2"))));
  EXPECT_FALSE(head_is_affine(A(A(L("M"), L("1")), L("2"))));
  EXPECT_FALSE(head_is_affine(A(A(L("[a]"), L("1")), L("2"))));
}

// A list cell made at once has the headers that annotating the same term
// afterwards gives, whatever the element and the leaf at its head: the
// headers of one head's cells are kept and reused, so each head serves a
// run of elements of every kind.
TEST_F(Annotate, ListCellsMadeAtOnceMatchTheWalk) {
  auto element = [](int i) -> value {
    switch (i) {
      case 0: return L("5");
      case 1: return L("0123456789012345678901");
      case 2: return L("[ab]");
      case 3: return L("a");
      case 4: return A(L("K"), A(A(L("K"), L("5")), L("6")));
      case 5: return A(A(L("\\"), L("x")), L("x"));
      case 6: return A(L("K"), L("5"));
      default: return A(A(L("K"), L("5")), L("6"));
    }
  };
  const char* heads[] = {"J", "V", "K", "{", "\\", "[]"};
  for (const char* head : heads) {
    for (int round = 0; round < 2; ++round) {
      for (int e = 0; e < 8; ++e) {
        value j = L(head);
        cell_retain(j.c);
        value made(list_cell_make(j.c, element(e).take(), j.c));
        value walked = A(A(L(head), element(e)), L(head));
        value_annotate(walked);
        const uint64_t meaning = ~cell_count_mask;
        EXPECT_EQ(made.c->header & meaning, walked.c->header & meaning) << head << " " << e;
        EXPECT_EQ(cell_left(made.c)->header & meaning, cell_left(walked.c)->header & meaning) << head << " " << e;
        j.take();
      }
    }
  }
}

TEST_F(Annotate, DeepTermsUseNoNativeStack) {
  value t = L("K");
  for (int i = 0; i < 2'000'000; ++i) t = A(A(L("J"), L("H")), std::move(t));
  EXPECT_TRUE(value_is_final(t));
  value left = L("I");
  for (int i = 0; i < 2'000'000; ++i) left = A(std::move(left), L("a"));
  EXPECT_FALSE(value_is_closed(left));
}

TEST_F(Annotate, KindsByShape) {
  struct row {
    value v;
    char letter;  // the kind's one-letter code
  } rows[] = {
      {L("K"), 'e'},
      {L("0"), 'i'},
      {L("05"), 'i'},
      {L("00"), 'o'},
      {L("001"), 'o'},
      {A(A(L("J"), L("K")), L("Z")), 'i'},
      {A(A(L("J"), L("H")), L("K")), 'o'},
      {A(A(L("J"), L("Z")), L("K")), 'e'},
      {A(A(L("V"), L("H")), L("K")), 'e'},
      {L("[a]"), 'u'},
      {L("()"), 'a'},
      {L("+"), 'e'},
  };
  for (auto& r : rows) EXPECT_EQ(static_cast<char>(value_kind(r.v)), r.letter) << term_text(r.v);
}

TEST(AnnotateDeath, UndefinedGlobalNameFails) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(
      {
        program_load_prelude();
        value_annotate(leaf_from_cstr("nosuchname"));
      },
      "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
