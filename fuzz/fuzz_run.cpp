// Fuzz target for the whole interpreter: any bytes are a program text that
// is loaded after the prelude, linked (back-quoted terms evaluated) and run
// on an argument vector, the run bounded by a step budget and a time
// budget: a run that hits either ends with Z like any other value, which is
// a normal end, not a finding.  Every request of a built-in is bounded in time and memory by
// the limits of core/numbers/limits.h; built-ins that reach outside the
// process answer Z (fuzz_tables.h).  Besides crashes, hangs and sanitizer
// reports it traps on a failed run whose report cannot be made into a
// banner.
#include <cstddef>
#include <cstdint>

#include "driver/banner.h"
#include "core/machine/machine.h"
#include "driver/run.h"
#include "core/reader/program_load.h"
#include "fuzz/fuzz_budget.h"
#include "fuzz/fuzz_tables.h"
#include "support/fdout.h"
#include "support/report.h"

namespace {

// Steps of one run, link-time evaluations and run-time loads included, and
// its time (fuzz/fuzz_budget.h).
constexpr uint64_t step_budget = 200000;
constexpr double run_seconds = 1.0;

// The longest banner the target makes: longer ones cost only time.
constexpr int64_t banner_bytes = int64_t(1) << 20;

const char* arguments[] = {"first", "second", nullptr};

void run(str text) {
  report loaded = program_load(std::move(text));
  if (!report_ok(loaded)) return;
  fuzz_budget::start(step_budget, run_seconds);
  report ran = run_program(reinterpret_cast<int64_t>(&arguments[0]));
  eval_budget_clear();
  if (report_ok(ran)) {
    value result = run_take_result();
    run_clear_definitions();
    return;
  }
  if (str_len(ran.say) + str_len(ran.tip) < banner_bytes) {
    str banner = report_banner(std::move(ran));
    if (str_len(banner) == 0) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Numb sums write trace records: not into the shared file.
  bug_note_set_path("/dev/null");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_tables::begin_input(true);
  run(str_from_bytes(data, static_cast<int64_t>(size)));
  fuzz_tables::end_input();
  return 0;
}
