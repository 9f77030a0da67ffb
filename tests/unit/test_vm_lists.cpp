// Lists built in tail position by compiled code: a tail `J h (g ...)` runs
// as a loop (tailcons) that makes each cell at once and fills its rest on
// the next round.  Both machines give the same values and reports, the
// loop polls and spends budgets as the calls it replaces did, and a list
// of millions of cells is built without a continuation as deep.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "builtins/frame.h"
#include "core/machine/compile.h"
#include "core/machine/continuation.h"
#include "core/machine/machine.h"
#include "core/machine/vm.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"
#include "core/terms/registry.h"
#include "driver/run.h"
#include "program_outcome.h"
#include "interrupt_count.h"
#include "term_text.h"
#include "workload.h"

namespace {

// A body too deep for the compiler: g gets no code, and the loop's call
// goes to the term machine, whose result is evaluated into the hole.
std::string deep_body(int depth) {
  std::string b = "x";
  for (int i = 0; i < depth; ++i) b = "(" + b + "+0)";
  return b;
}

struct row {
  std::string program;
  std::string expected;
};

const std::string range = "range: The program must return an integer. Instead we encountered:\n";

const row programs[] = {
    // the list and its shape, an improper end included
    {"K(mk 3),mk\\n\\(n=0) K (J n (mk (n-1)))", range + "(J3 (J2 J1K))"},
    {"K(mk 3),mk\\n\\(n=0) 7 (J n (mk (n-1)))", range + "(J3 (J2 (J1 7)))"},
    {"K(mk 2),mk\\n\\(n=0) (cape[end]) (J (n*10) (mk (n-1)))", range + "(J20 (J10 cape[end]))"},
    {"K(mk 2),mk\\n\\(n=0) (V 1 2) (J n (mk (n-1)))", range + "(J2 (J1 (V1 2)))"},
    // lengths and sums of long lists, through keep, map and fold
    {"K(len (upto 1 100000) 0),upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b)),len\\l\\n\\l n (h\\t\\len t (n+1))",
     "100000"},
    {"K(sum (mapl (x\\x*3) (keep (x\\x%3=0) (upto 1 3000))) 0),upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b)),"
     "keep\\p\\l\\l K (h\\t\\p h (J h (keep p t)) (keep p t)),mapl\\f\\l\\l K (h\\t\\J (f h) (mapl f t)),"
     "sum\\l\\a\\l a (h\\t\\sum t (a+h))",
     "4504500"},
    // mutual recursion: one hole frame serves both functions
    {"K(sum (ev 1000) 0),ev\\n\\(n=0) K (J n (od (n-1))),od\\n\\(n=0) K (J (0-n) (ev (n-1))),"
     "sum\\l\\a\\l a (h\\t\\sum t (a+h))",
     "500"},
    // heads that are lambdas (built from templates) and partial applications
    {"K(ap (mk 3)),mk\\n\\(n=0) K (J (x\\x+n) (mk (n-1))),ap\\l\\l 0 (h\\t\\(h 10)+ap(t))", "36"},
    {"K(ap (mk 3)),mk\\n\\(n=0) K (J (add n) (mk (n-1))),add\\a\\b\\a+b,ap\\l\\l 0 (h\\t\\(h 10)+ap(t))", "36"},
    // the same list whether the head is evaluated first or the call's
    // arguments print first: effects keep their order
    {"K(sum (mk 3) 0),mk\\n\\(n=0) K (J (say n) (mk (say (n-1)))),say\\x\\(puts cape[]<0) x x,"
     "sum\\l\\a\\l a (h\\t\\sum t (a+h))",
     "6"},
    // a list that stops at a choice made by a global, and lists of lists
    {"K(len (cut 1 50) 0),cut\\a\\b\\(a>b) K ((a%7=0) (J a (cut (a+1) b)) (cut (a+1) b)),"
     "len\\l\\n\\l n (h\\t\\len t (n+1))",
     "7"},
    {"K(len (rows 3) 0),rows\\n\\(n=0) K (J (rows (n-1)) (rows (n-1))),len\\l\\n\\l n (h\\t\\len t (n+1))", "3"},
    // g without compiled code: its value is evaluated into the hole
    {"K(sum (mk 5) 0),mk\\n\\(n=0) K (J n (dp (n-1))),dp\\x\\mk " + deep_body(170) +
         ",sum\\l\\a\\l a (h\\t\\sum t (a+h))",
     "15"},
    // an error in the middle of the loop ends the run, the half-built list
    // dropped
    {"K(mk 100),mk\\n\\(n=50) (road [}half]) ((n=0) K (J n (mk (n-1))))",
     "error: Programmatically generated error. The first character in the program is right wing. "
     "This error can be used by the road function to exit the program immediately with a short message."},
};

class VmLists : public ::testing::TestWithParam<row> {};

TEST_P(VmLists, BothMachinesGiveTheExpectedOutcome) {
  const row& r = GetParam();
  EXPECT_EQ(outcome(r.program, false), r.expected) << r.program;
  EXPECT_EQ(outcome(r.program, true), r.expected) << r.program;
  // A second run leaves no more cells alive than the first did.
  int64_t apps = cell_apps_alive();
  EXPECT_EQ(outcome(r.program, true), r.expected) << r.program;
  EXPECT_EQ(cell_apps_alive(), apps) << r.program;
}

INSTANTIATE_TEST_SUITE_P(Programs, VmLists, ::testing::ValuesIn(programs));

const char* const upto = "upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b))";

// The listing of upto: its recursion is a tailcons of itself, with no call
// that waits for upto's value.
TEST(VmListsCode, TheDisassemblyShowsATailcons) {
  compile_forget();
  EXPECT_EQ(outcome(std::string("K(len (upto 1 10) 0),len\\l\\n\\l n (h\\t\\len t (n+1)),") + upto, true), "10");
  cell* def = definition_body("upto");
  ASSERT_NE(def, nullptr);
  const vm_code* c = compile_definition(def);
  ASSERT_NE(c, nullptr);
  std::string listing = vm_disassemble(*c);
  EXPECT_NE(listing.find("tailcons -1 0 2 upto -1 c"), std::string::npos) << listing;
  EXPECT_EQ(listing.find("call "), std::string::npos) << listing;
  EXPECT_NE(listing.find("ifiso"), std::string::npos) << listing;
}

// Ten million cells (fewer in the sanitizer build) are built by one
// activation over one hole frame: the frame stacks take a chunk or two,
// where a recursion as deep takes one per frame_stack::chunk frames (shown
// by the control, which adds instead of building).
TEST(VmListsDepth, ALongListNeedsNoDeepContinuation) {
  const int64_t n = 10'000'000 / workload_divisor;
  const std::string ns = std::to_string(n);
  program_load_prelude();
  ASSERT_TRUE(report_ok(program_load(text_str(
      "0,rep\\x\\n\\(n=0) K (J x (rep x (n-1))),len\\l\\n\\l n (h\\t\\len t (n+1)),go\\n\\(n=0) 0 (1+go(n-1))"))));
  uint64_t before = frame_chunks_taken;
  EXPECT_EQ(term_text(eval(term_of("len (rep 7 " + ns + ") 0"))), ns);
  EXPECT_LE(frame_chunks_taken - before, 2u);
  const int64_t m = n / 10;
  before = frame_chunks_taken;
  EXPECT_EQ(term_text(eval(term_of("go " + std::to_string(m)))), std::to_string(m));
  EXPECT_GE(frame_chunks_taken - before, static_cast<uint64_t>(m) / frame_stack::chunk);
}

// The polls that evaluating the text takes, the budget large enough.
uint64_t polls_of(const std::string& text, std::string* result) {
  const uint64_t budget = uint64_t(1) << 40;
  eval_set_budget(budget);
  *result = term_text(eval(term_of(text)));
  uint64_t used = budget - eval_polls_left();
  eval_budget_clear();
  return used;
}

// The loop polls once a round, as the call it replaces did: an interrupt is
// taken, a budget runs out in the middle of the list (Z, the half-built list
// dropped), and a list costs the polls that it costs when the recursion is
// a call (the same function with its call hidden from the loop by I).
TEST(VmListsPolls, TheLoopPollsAsItsCallsDid) {
  program_load_prelude();
  ASSERT_TRUE(report_ok(program_load(text_str(std::string("0,") + upto +
                                              ",slow\\a\\b\\(a>b+1) K (J a (I (slow (a+1) b))),"
                                              "len\\l\\n\\l n (h\\t\\len t (n+1))"))));
  int taken = 0;
  EXPECT_EQ(eval_with_one_interrupt("len (upto 1 1000) 0", &taken), "1000");
  EXPECT_EQ(taken, 1);

  int64_t apps = cell_apps_alive();
  eval_set_budget(500);
  EXPECT_EQ(term_text(eval(term_of("len (upto 1 1000) 0"))), "Z");
  EXPECT_TRUE(eval_budget_spent());
  eval_budget_clear();
  EXPECT_LE(cell_apps_alive(), apps + 64);

  std::string fast, slow;
  uint64_t loop = polls_of("len (upto 1 1000) 0", &fast);
  uint64_t calls = polls_of("len (slow 1 1000) 0", &slow);
  EXPECT_EQ(fast, "1000");
  EXPECT_EQ(slow, "1000");
  EXPECT_EQ(loop, calls);
  EXPECT_GT(loop, 2000u);
}

// rank, made to note the most application cells alive at any of its calls.
int64_t most_apps_alive = 0;
value* note_apps(value* out, value* app) {
  (void)app;
  most_apps_alive = std::max(most_apps_alive, cell_apps_alive());
  return builtin_return(out, leaf_from_cstr("1"));
}

// The most application cells alive while the program runs compiled, its
// map calling rank at every element.
int64_t most_apps_while(const std::string& program, const std::string& expected) {
  program_load_prelude();
  EXPECT_TRUE(report_ok(program_load(text_str(program))));
  builtin& rank = builtins_get().find(str_from_text("rank"))->val;
  handler rank_itself = rank.fn;
  rank.fn = note_apps;
  int64_t before = cell_apps_alive();
  most_apps_alive = 0;
  report ran = run_program(0);
  rank.fn = rank_itself;
  EXPECT_TRUE(report_ok(ran));
  EXPECT_EQ(term_text(run_take_result()), expected);
  return most_apps_alive - before;
}

// A list that only the loop consuming it holds gives its cells back as the
// loop takes it apart, so that the next list is built in the room of the
// last: mapping a list of n elements (two application cells each) never
// has much more than 2n cells alive.  Held by a letter as well, the list
// stays whole while its image is built: 4n at the end.
TEST(VmListsMemory, AConsumedListIsFreedAsTheNextIsBuilt) {
  const int64_t n = 100000;
  const std::string ns = std::to_string(n);
  const std::string defs = std::string(",") + upto +
                           ",mapl\\f\\l\\l K (h\\t\\J (f h) (mapl f t)),len\\l\\n\\l n (h\\t\\len t (n+1))";
  int64_t unshared = most_apps_while("K(len (mapl (x\\x+(rank x)) (upto 1 " + ns + ")) 0)" + defs, ns);
  int64_t shared =
      most_apps_while("K(l{upto 1 " + ns + "}(len (mapl (x\\x+(rank x)) l) 0)-(len l 0))" + defs, "0");
  EXPECT_LE(unshared, 2 * n + 1000);
  EXPECT_GE(shared, 4 * n - 1000);
}

}  // namespace
