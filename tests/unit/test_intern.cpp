#include <gtest/gtest.h>

#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/intern.h"
#include "term_text.h"

namespace {

value L(const char* t) { return leaf_from_cstr(t); }
value A(value g, value x) { return app_make(std::move(g), std::move(x)); }

class Intern : public ::testing::Test {
 protected:
  void SetUp() override {
    program_load_prelude();
    intern_clear();
  }
};

TEST_F(Intern, EqualTermsBecomeOneCell) {
  value a = intern_value(A(A(L("K"), L("1")), L("2")));
  value b = intern_value(A(A(L("K"), L("1")), L("2")));
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(cell_left(a.c), cell_left(b.c));
  // A term whose parts are already the stored ones is stored itself.
  value parts = A(value_of(cell_left(a.c)), L("3"));
  cell* before = parts.c;
  value c = intern_value(parts);
  EXPECT_EQ(c.c, before);
  // Shared subterms of one term are interned once.
  value x = A(L("K"), L("9"));
  value twice = intern_value(A(x, x));
  EXPECT_EQ(cell_left(twice.c), cell_right(twice.c));
}

TEST_F(Intern, ForgettingKeepsFinalTerms) {
  value fin = intern_value(A(L("K"), L("1")));  // final: arity 1
  intern_forget(fin);
  EXPECT_EQ(intern_find(fin), fin.c);
  value redex = intern_value(A(A(L("K"), L("1")), L("2")));  // arity 0
  intern_forget(redex);
  EXPECT_EQ(intern_find(redex), nullptr);
  EXPECT_EQ(intern_find(fin), fin.c);
  // After removals an equal term still interns to one canonical cell.
  value again1 = intern_value(A(A(L("K"), L("1")), L("2")));
  value again2 = intern_value(A(A(L("K"), L("1")), L("2")));
  EXPECT_EQ(again1.c, again2.c);
  EXPECT_EQ(cell_left(again1.c), fin.c);
}

// A stored term stays findable when parts of it leave the set: a final
// lambda keeps its body, which is not final and goes; a term that is not
// final stays when only its part is forgotten.
TEST_F(Intern, StoredTermsAreFoundAfterTheirPartsLeave) {
  auto lambda = [] { return A(A(L("\\"), L("x")), A(A(L("K"), L("x")), L("5"))); };
  value lam = intern_value(lambda());
  intern_remove_nonfinal();
  EXPECT_EQ(intern_value(lambda()).c, lam.c);
  EXPECT_EQ(intern_find(lambda()), lam.c);

  auto redex = [] { return A(A(A(L("K"), L("1")), L("2")), L("3")); };
  value n = intern_value(redex());
  intern_forget(value_left(n));
  EXPECT_EQ(intern_find(redex()), n.c);
  const int64_t stored = intern_count();
  intern_forget(redex());
  EXPECT_EQ(intern_find(redex()), nullptr);
  EXPECT_EQ(intern_count(), stored - 1);
  // Stored anew, the term is a new one, not the one taken out.
  EXPECT_NE(intern_value(redex()).c, n.c);
}

// Interning a chain costs a constant per cell, however long the chain: the
// work counted stays within a small multiple of the cells, where a walk or
// a comparison along the chain for each cell would count billions.
TEST_F(Intern, LongChainsInternInLinearTime) {
  const int64_t links = 200'000;
  value t = L("1");
  for (int64_t i = 0; i < links; ++i) t = A(A(L("+"), std::move(t)), L("1"));
  const int64_t cells = 4 * links + 1;  // each link: two applications, two leaves
  int64_t before = intern_work();
  value u = intern_value(t);
  int64_t first = intern_work() - before;
  value w = intern_value(t);
  int64_t second = intern_work() - before - first;
  EXPECT_EQ(u.c, w.c);
  EXPECT_LE(first, 16 * cells);
  EXPECT_LE(second, 16 * cells);
}

// What interning gave interns to itself at the cost of one look-up, however
// large it is; a part of it does too once it was interned by itself.  A
// write into a leaf's text in place may change what a term interns to, so
// after one the next interning walks the term again, and gives what a walk
// gives.
TEST_F(Intern, WhatInterningGaveCostsOneLookUp) {
  value t = L("K");
  for (int64_t i = 0; i < 50'000; ++i) t = A(A(L("J"), value_of(cell_leaf_int(i))), std::move(t));
  value u = intern_value(t);
  value part = value_of(cell_right(cell_right(u.c)));
  EXPECT_EQ(intern_value(part).c, part.c);
  for (const value& again : {u, part}) {
    int64_t before = intern_work();
    EXPECT_EQ(intern_value(again).c, again.c);
    EXPECT_EQ(intern_find(again), again.c);
    EXPECT_LE(intern_work() - before, 2);
  }
  // A term equal to it, made apart, is walked and gives the stored one.
  value v = L("K");
  for (int64_t i = 0; i < 50'000; ++i) v = A(A(L("J"), value_of(cell_leaf_int(i))), std::move(v));
  int64_t before = intern_work();
  EXPECT_EQ(intern_value(v).c, u.c);
  EXPECT_GE(intern_work() - before, 100'000);

  // Written in place, the list's first element 49999 reads 89999, which
  // is stored as another leaf: the next interning of the element walks and
  // finds that leaf by the new bytes, and the list, walked again each
  // time, interns to a new term that holds it.
  cell* leaf = cell_right(cell_left(u.c));
  value other = intern_value(value_of(cell_leaf_int(89999)));
  leaf_raw_bytes(leaf)[0] = '8';
  leaf_bytes_changed(leaf);
  EXPECT_EQ(intern_value(value_of(leaf)).c, other.c);
  before = intern_work();
  value w = intern_value(u);
  EXPECT_NE(w.c, u.c);
  EXPECT_EQ(cell_right(cell_left(w.c)), other.c);
  EXPECT_EQ(intern_value(u).c, w.c);
  EXPECT_GE(intern_work() - before, 100'000);
}

}  // namespace
