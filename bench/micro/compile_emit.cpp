// The compiler's back end (core/machine/compile_emit) on a chain of n
// instructions over fresh values that die soon, with a branch and a join
// every sixteen (tests/ir_shapes.h): its time per instruction, which should
// stay flat from a thousand instructions to a hundred thousand; and on n
// values all live at once, where it grows with n.  The tests
// (tests/unit/test_compile_emit.cpp) check what it makes of such code;
// this reports how long it takes on this machine.
#include <benchmark/benchmark.h>

#include "core/machine/code.h"
#include "core/machine/compile_ir.h"
#include "tests/ir_shapes.h"

namespace {

template <class Shape>
void back_end(benchmark::State& state) {
  Shape ch(static_cast<int>(state.range(0)));
  value k = leaf_from_cstr("k");
  value op = leaf_from_cstr("op");
  for (auto _ : state) {
    state.PauseTiming();
    std::vector<vm_ir::ins> code = ch.code;
    std::vector<vm_ir::tmpl_ref> tmpls;
    vm_code out;
    out.nparams = 1;
    out.consts.assign(3, k);
    out.builtins.push_back({nullptr, op, -1});
    state.ResumeTiming();
    bool ok = compile_emit(code, tmpls, ch.nregs, &out);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("no code");
  }
  state.counters["ns/ins"] = benchmark::Counter(static_cast<double>(ch.code.size()) * 1e-9,
                                                benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.counters["values"] = ch.nregs;
}
void BM_BackEndChain(benchmark::State& state) { back_end<ir_shapes::chain>(state); }
BENCHMARK(BM_BackEndChain)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

// n values live at once: the cost per instruction grows with n.
void BM_BackEndWide(benchmark::State& state) { back_end<ir_shapes::wide>(state); }
BENCHMARK(BM_BackEndWide)->Arg(100)->Arg(1000)->Arg(4000)->Unit(benchmark::kMicrosecond);

}  // namespace
