#include <gtest/gtest.h>

#include "timing.h"

#include <chrono>

#include "core/annotate.h"
#include "core/definitions.h"
#include "core/intern.h"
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

TEST_F(Intern, LongChainsInternInLinearTime) {
  value t = L("1");
  for (int i = 0; i < 200'000; ++i) t = A(A(L("+"), std::move(t)), L("1"));
  auto start = std::chrono::steady_clock::now();
  value u = intern_value(t);
  value w = intern_value(t);
  double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_EQ(u.c, w.c);
  EXPECT_LT(secs, 10.0 * time_limit_scale);
}

}  // namespace
