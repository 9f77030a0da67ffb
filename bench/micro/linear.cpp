// Timings of the work that the tests bound by counts: interning a long
// chain, writing a banner with a long field, and reading every element of
// a large value.  The tests count the work (tests/unit/test_intern.cpp,
// test_banner.cpp, test_element.cpp); these runs report how long it takes
// on this machine.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "builtins/families.h"
#include "driver/banner.h"
#include "core/numbers/hint.h"
#include "core/terms/registry.h"
#include "support/report.h"
#include "core/terms/intern.h"
#include "core/values/post.h"

namespace {

value app(value f, value a) { return app_make(std::move(f), std::move(a)); }

// A chain (+ (+ ... 1) 1) of n links, interned twice.
void BM_InternChain(benchmark::State& state) {
  value t = leaf_from_cstr("1");
  for (int64_t i = 0; i < state.range(0); ++i) t = app(app(leaf_from_cstr("+"), std::move(t)), leaf_from_cstr("1"));
  for (auto _ : state) {
    benchmark::DoNotOptimize(intern_value(t));
    benchmark::DoNotOptimize(intern_value(t));
    intern_clear();
  }
}
BENCHMARK(BM_InternChain)->Arg(200000)->Unit(benchmark::kMillisecond);

// A banner whose say field has n bytes, a seventh of them spaces, written
// to /dev/null.
void BM_BannerLongField(benchmark::State& state) {
  report r = report_make();
  r.type = str_from_text("range");
  std::string say(static_cast<size_t>(state.range(0)), 'a');
  for (size_t i = 0; i < say.size(); i += 7) say[i] = ' ';
  r.say = str_from_bytes(say.data(), static_cast<int64_t>(say.size()));
  FILE* null = fopen("/dev/null", "w");
  for (auto _ : state) report_banner_write(fdout{fileno(null)}, r);
  fclose(null);
}
BENCHMARK(BM_BannerLongField)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Every byte of a byte string of n bytes read with look.
void BM_LookEveryByte(benchmark::State& state) {
  builtins_install();
  handler look = builtins_get().find(str_from_text("look"))->val.fn;
  std::string bytes(static_cast<size_t>(state.range(0)), 'x');
  value p = post_from_bytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  for (auto _ : state)
    for (int64_t k = 0; k < state.range(0); ++k) {
      value a = app(app(leaf_from_cstr("look"), p), hint_from_i64(k));
      value out;
      look(&out, &a);
      benchmark::DoNotOptimize(out);
    }
}
BENCHMARK(BM_LookEveryByte)->Arg(1000000)->Unit(benchmark::kMillisecond);

}  // namespace
