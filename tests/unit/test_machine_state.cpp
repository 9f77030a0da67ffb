// The one reset of the program tables resets the machine's state and the
// built-ins' caches with them: the next program finds them as the first
// program of a process does.
#include <gtest/gtest.h>

#include <string>

#include "builtins/language/operands.h"
#include "core/machine/code.h"
#include "core/machine/compile.h"
#include "core/machine/lambda_template.h"
#include "core/machine/machine.h"
#include "core/numbers/bits.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"
#include "core/terms/program_state.h"
#include "driver/run.h"
#include "term_text.h"

namespace {

// Loads (after the reset that loading the prelude makes), links and runs a
// program: the result's text, or the report's type.
std::string run_text(const std::string& text) {
  program_load_prelude();
  report loaded = program_load(text_str(text));
  if (!report_ok(loaded)) return "load " + std::string(str_view(loaded.type));
  report ran = run_program(0);
  return report_ok(ran) ? term_text(run_take_result()) : std::string(str_view(ran.type));
}

// The functions that the run compiled, disassembled.
std::string listing() {
  std::string out;
  for (const vm_code* c : compile_functions()) out += vm_disassemble(*c) + "\n";
  return out;
}

// A global and a lambda called often enough to get code.
const char* const first = "K((rep (x\\x+2) 200 0)+(dbl 3)),rep\\f\\n\\a\\(n=0) a (rep f (n-1) (f a)),dbl\\n\\n*2";
// The same names with other bodies.
const char* const second = "K((rep (x\\x*1+3) 100 0)+(dbl 3)),rep\\f\\n\\a\\(n<1) a (rep f (n-1) (f a)),dbl\\n\\n*5";

void no_interrupt() {}

TEST(MachineState, ResetLeavesNothingOfTheLastProgram) {
  ASSERT_EQ(run_text(second), "315");
  const std::string second_alone = listing();
  ASSERT_FALSE(second_alone.empty());

  ASSERT_EQ(run_text(first), "406");
  const machine_state& m = machine_state_global;
  EXPECT_FALSE(compile_functions().empty());
  EXPECT_GT(compile_lambdas_held() + compile_lambdas_seen(), 0u);
  EXPECT_NE(m.compiled_for, 0u);
  EXPECT_NE(m.thrush.gen, 0u);
  // A budget that the harness of the last program left set.
  eval_set_budget(10, [] { return uint64_t(0); });
  // A bit string that the operand caches keep.
  value big = bitstr_to_value(str_from_bytes(std::string(100, '\x5a').append("\x01").data(), 101));
  str bits;
  const int64_t made = operand_texts_made();
  ASSERT_TRUE(number_bitstr(big, &bits));
  ASSERT_TRUE(number_bitstr(big, &bits));
  EXPECT_EQ(operand_texts_made() - made, 1);
  // What the process set up, and its measurements, stay.
  set_interrupt_procedure(no_interrupt);
  const uint64_t steps = eval_steps_taken();

  program_state_reset();

  EXPECT_TRUE(compile_functions().empty());
  EXPECT_EQ(compile_lambdas_held(), 0u);
  EXPECT_EQ(compile_lambdas_seen(), 0u);
  EXPECT_EQ(lambda_templates_noted(), 0u);
  EXPECT_EQ(m.compiled_for, 0u);
  EXPECT_EQ(m.thrush.gen, 0u);
  EXPECT_EQ(m.thrush.def, nullptr);
  EXPECT_EQ(eval_polls_left(), UINT64_MAX);
  EXPECT_EQ(m.renewal, nullptr);
  ASSERT_TRUE(number_bitstr(big, &bits));
  EXPECT_EQ(operand_texts_made() - made, 2);  // found in no cache
  EXPECT_EQ(m.on_interrupt, &no_interrupt);
  EXPECT_EQ(m.evaluations, 0);
  EXPECT_EQ(eval_steps_taken(), steps);
  set_interrupt_procedure(nullptr);

  // The second program compiles what it compiled alone, and nothing else.
  EXPECT_EQ(run_text(second), "315");
  EXPECT_EQ(listing(), second_alone);
}

}  // namespace
