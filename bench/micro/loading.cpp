// Micro-benchmarks of loading: the prelude, the built-ins' placeholders
// and a small program text after them.
#include <benchmark/benchmark.h>

#include "builtins/families.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"

namespace {

const char program[] = "f 7,f\\x\\x+1,g\\x\\y\\f(x)*y";

void BM_PreludeLoad(benchmark::State& state) {
  builtins_install();
  for (auto _ : state) program_load_prelude();
  program_tables_release();
}
BENCHMARK(BM_PreludeLoad)->Unit(benchmark::kMicrosecond);

void BM_PreludeAndProgramLoad(benchmark::State& state) {
  builtins_install();
  for (auto _ : state) {
    program_load_prelude();
    benchmark::DoNotOptimize(program_load(str_from_text(program)));
  }
  program_tables_release();
}
BENCHMARK(BM_PreludeAndProgramLoad)->Unit(benchmark::kMicrosecond);

}  // namespace
