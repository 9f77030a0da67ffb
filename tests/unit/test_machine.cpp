#include <gtest/gtest.h>

#include <cstring>

#include "builtins/frame.h"
#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/reader/program_load.h"
#include "core/machine/machine.h"
#include "core/terms/registry.h"
#include "core/machine/report_text.h"
#include "interrupt_count.h"
#include "term_text.h"

namespace {

// Programs are loaded with the prelude; their definitions use one-letter
// parameters only, so they run without the linker's renaming.
class Machine : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
  void load(const std::string& text) { ASSERT_TRUE(report_ok(program_load(text_str(text)))) << text; }
  std::string run(const std::string& expr) { return term_text(eval(term_of(expr))); }
  std::string def(const std::string& name) {
    cellmap_node* n = definitions_get().find(text_str(name));
    return n ? term_text(n->val) : "<missing>";
  }
  // Replaces a built-in's handler for the length of one test.
  void bind(const char* name, handler fn) {
    builtinmap_node* n = builtins_get().find(str_from_text(name));
    ASSERT_NE(n, nullptr);
    n->val.fn = fn;
  }
};

TEST_F(Machine, FinalTermNeedsNoStep) {
  load("0");
  value k = leaf_from_cstr("K");
  uint64_t before = eval_steps_taken();
  value r = eval(k);
  EXPECT_EQ(r.c, k.c);
  EXPECT_EQ(eval_steps_taken(), before);
}

TEST_F(Machine, GlobalsLambdasAndBraces) {
  load("0,second\\a\\b\\b,twice\\f\\x\\f(f x)");
  EXPECT_EQ(run("second 1 2"), "2");
  EXPECT_EQ(run("(x\\x x)K"), "(K K)");
  EXPECT_EQ(run("a{5}K a"), "(K 5)");
  EXPECT_EQ(run("K I 1 7"), "7");             // over-applied: (K I 1) first
  EXPECT_EQ(run("twice (K I) 3 9"), "9");
  EXPECT_EQ(run("S K K 4"), "4");            // S is not affine: its parts are evaluated first
}

// An affine head with enough waiting argument frames takes its arguments
// unevaluated: here the pair's first part would end the run as a cycle if
// it were evaluated.
TEST_F(Machine, AffineHeadsTakeWaitingArgumentsUnevaluated) {
  load("0,cyc\\I cyc");
  EXPECT_EQ(run("(J cyc 5) 0 H"), "5");
  EXPECT_EQ(run("(J cyc 5) 0 K"), ")cyc");
}

// A waiting argument meets the evaluated function part through the
// prelude's T; a program that defines T anew changes what that does.
TEST_F(Machine, AProgramsOwnTMeetsTheWaitingArguments) {
  load("0,T\\a\\b\\plus a 1");
  EXPECT_EQ(run("K I 5 7"), "8");
  load("0,T\\a\\b\\c\\c");
  EXPECT_EQ(run("K I 5 7"), "((T 7) I)");
  load("0,T\\a\\b\\b a");  // the prelude's form, with its own cells
  EXPECT_EQ(run("K I 5 7"), "7");
}

TEST_F(Machine, InnerBinderRepeatingAnOuterLetterKeepsItsArgument) {
  load("0,pick\\a\\a\\a");
  EXPECT_EQ(run("pick 1 2"), "2");
}

TEST_F(Machine, ConstantsAreMemoisedOnce) {
  load("0,cst\\K 5 6,lam\\K(x\\x)6");
  EXPECT_EQ(def("cst"), "((K 5) 6)");
  EXPECT_EQ(run("cst"), "5");
  EXPECT_EQ(def("cst"), "5");
  EXPECT_EQ(run("lam"), "((B I) ((\\ x) x))");  // a lambda value keeps arity 0
  EXPECT_EQ(def("lam"), "((B I) ((\\ x) x))");
}

TEST_F(Machine, MarkedNamesAreNeverMemoised) {
  load("0,mk()\\K 5 6");
  EXPECT_EQ(run("mk"), "5");
  EXPECT_EQ(def("mk"), "(I ((K 5) 6))");
}

TEST_F(Machine, ACycleEndsTheRunWithTheMemoMark) {
  load("0,cyc\\I cyc");
  EXPECT_EQ(run("cyc"), ")cyc");
}

TEST_F(Machine, AMissingNameEndsTheRun) {
  load("0,gone\\5");
  value t = term_of("gone");
  value_annotate(t);
  definitions_erase(definitions_get().find(str_from_text("gone")));
  EXPECT_EQ(term_text(eval(t)), "]gone");
}

value* raise_handler(value* out, value* app) {
  builtin_args c(app);
  report r = report_make();
  r.type = str_from_text("error");
  r.say = str_from_text("raised");
  return builtin_return(out, report_value(std::move(r)));
}

TEST_F(Machine, ARaisedErrorEndsTheRunAtOnce) {
  load("0,second\\a\\b\\b");
  bind("rank", raise_handler);
  value r = eval(term_of("second (rank 5) 7"));
  ASSERT_FALSE(cell_is_leaf(r));
  EXPECT_EQ(leaf_tag(value_left(r)), static_cast<unsigned>(']'));
  report rep = report_parse(leaf_text(value_right(r)));
  EXPECT_EQ(std::string(str_view(rep.say)), "raised");
  // Applied to a further argument, an error value ends the run with an
  // abort leaf carrying its text.
  value a = eval(app_make(app_make(leaf_from_cstr("]"), leaf_from_cstr("[x]")), leaf_from_cstr("1")));
  EXPECT_EQ(term_text(a), "][x]");
}

uint64_t seen_count = 0;
value* count_handler(value* out, value* app) {
  builtin_args c(app);
  seen_count = cell_count(c.arg[0].c);
  return builtin_return(out, leaf_from_cstr("I"));
}

TEST_F(Machine, AnUnsharedArgumentShowsThreeReferences) {
  load("0");
  bind("rank", count_handler);
  eval(term_of("rank(K 5 6)"));  // 5 is made by the evaluation and held by nothing else
  EXPECT_EQ(seen_count, 3u);
  load("0,held\\K 5 6");
  eval(term_of("rank held"));  // the memoised definition holds it too
  EXPECT_EQ(seen_count, 4u);
}

TEST_F(Machine, TheInterruptFlagIsTestedBeforeEveryStep) {
  load("0");
  int taken = 0;
  eval_with_one_interrupt("K I 1 7", &taken);
  EXPECT_EQ(taken, 1);
}

// A spent step budget ends the evaluation, and every evaluation around it,
// with Z; without a budget the same program runs on.
TEST_F(Machine, ASpentBudgetEndsEveryEvaluationWithZ) {
  load("0,loop\\a\\loop a");
  eval_set_budget(1000);
  EXPECT_EQ(run("loop 1"), "Z");
  EXPECT_TRUE(eval_budget_spent());
  EXPECT_EQ(run("K 1 2"), "Z");  // nothing more runs until the budget is cleared
  eval_set_budget(100000);
  EXPECT_EQ(run("load(cape[loop 2])"), "Z");  // the inner evaluation ends, then the outer one
  eval_budget_clear();
  EXPECT_EQ(run("K 1 2"), "1");
  EXPECT_FALSE(eval_budget_spent());
  // A renewal grants more polls until it answers 0.
  static int renewals = 0;
  renewals = 0;
  eval_set_budget(100, [] { return ++renewals < 5 ? uint64_t(100) : uint64_t(0); });
  EXPECT_EQ(run("loop 3"), "Z");
  EXPECT_EQ(renewals, 5);
  eval_budget_clear();
}

TEST_F(Machine, DataHeads) {
  load("0");
  struct row {
    const char* expr;
    const char* value;
  } rows[] = {
      // A numeral is the pair of its first bit and the rest.
      {"5 K", "((V K) 2)"},
      {"001 K", "((V H) 0)"},
      // Bracket data: emptiness first, then the selector G, then the J tree.
      {"[] K", "(X J)"},
      {"[] G", "((V K) Z)"},  // emptiness comes first: ((G (X J)) K), reduced further
      {"[[]] G", "((V H) ((V []) []))"},
      {"[[]] K", "(X J)"},
      // Arrays: Z lists the elements; the empty array makes arrays; an index
      // tells whether a slot holds an element.
      {"cray Z", "K"},
      {"cray 0 Z", "K"},
      {"cray 3 Z", "((J Z) ((J Z) ((J Z) K)))"},
      {"cray 67108864", "Z"},
      {"cray 05", "Z"},
      {"cray 001", "Z"},
      {"(cray/7/8) Z", "((J 7) ((J 8) K))"},
      {"(cray/7/8) 0", "K"},
      {"(cray/7/8) 01", "K"},
      {"(cray/7/8) 2", "Z"},
      {"(cray/7/8) 03", "Z"},
      {"(cray 2) 1", "H"},
      {"(cray/7/8) 001", "Z"},
      {"(cray/7/8) 18446744073709551617", "K"},  // taken modulo 2^64
      // Byte strings: empty gives Z, one byte its J tree, longer ones halves.
      {"cape[] K", "Z"},
      {"cape[abc] K", "((V (b)ab) (b)bc)"},
      {"cape[abcd] K", "((V (b)ab) (b)cd)"},
  };
  for (const row& r : rows) {
    EXPECT_EQ(run(r.expr), r.value) << r.expr;
  }
  EXPECT_EQ(run("cape[A] K"), "((V ((J ((J I) H)) ((J H) H))) ((J ((J H) H)) ((J I) H)))");
}

}  // namespace
