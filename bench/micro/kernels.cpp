// The kernels whose speeds core/numbers/limits.h models, each timed at a
// few sizes against its estimate there.  The counter "of_estimate" is the
// time taken as a fraction of the estimate: near 1 the row of the header is
// right for this machine; far from it, multiply the row's constant by it.
//   build/bench/bench_kernels [--benchmark_filter=...]
#include <benchmark/benchmark.h>

#include <random>

#include "core/numbers/limits.h"
#include "core/numbers/natural.h"

namespace {

template <class V>
V random_limbs(size_t n, uint64_t seed, uint64_t base) {
  std::mt19937_64 rng(seed);
  V v(n);
  for (auto& limb : v) limb = static_cast<typename V::value_type>(base ? rng() % base : rng());
  v.back() |= 1;
  return v;
}

nat binary(size_t n, uint64_t seed) { return random_limbs<nat>(n, seed, 0); }
dnat decimal(size_t n, uint64_t seed) { return random_limbs<dnat>(n, seed, dnat_base); }

// Reports the time of one iteration as a fraction of `estimate` seconds.
void against(benchmark::State& state, double estimate) {
  state.counters["of_estimate"] =
      benchmark::Counter(estimate, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// A product of a factor of range(0) limbs by one of range(1) limbs.
template <class V>
void product(benchmark::State& state, V (*make)(size_t, uint64_t), const product_speed& k) {
  V a = make(static_cast<size_t>(state.range(0)), 1), b = make(static_cast<size_t>(state.range(1)), 2);
  for (auto _ : state) benchmark::DoNotOptimize(nat_mul(a, b));
  double bits = k.transform.limb_bits;
  against(state, cost_product(k, static_cast<double>(a.size()) * bits, static_cast<double>(b.size()) * bits));
}

void BM_BinaryProduct(benchmark::State& state) { product(state, binary, binary_product); }
void BM_DecimalProduct(benchmark::State& state) { product(state, decimal, decimal_product); }

// Balanced products (the transform), and a long factor by short ones: the
// schoolbook, Karatsuba's split in pieces, a transform of unequal factors.
#define PRODUCT_SIZES                                                                                              \
  Args({150000, 150000})->Args({20000, 20000})->Args({2000000, 1})->Args({2000000, 20})->Args({2000000, 100})->   \
      Args({2000000, 1000})->Args({2000000, 5000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BinaryProduct)->PRODUCT_SIZES;
BENCHMARK(BM_DecimalProduct)->PRODUCT_SIZES;

void BM_DecimalToBinary(benchmark::State& state) {
  dnat a = decimal(static_cast<size_t>(state.range(0)), 3);
  for (auto _ : state) benchmark::DoNotOptimize(nat_of_dnat(a));
  against(state, cost_numeral_to_binary(static_cast<double>(a.size()) * decimal_to_binary.limb_bits));
}
BENCHMARK(BM_DecimalToBinary)->Arg(20000)->Arg(250000)->Arg(500000)->Unit(benchmark::kMillisecond);

void BM_BinaryToDecimal(benchmark::State& state) {
  nat a = binary(static_cast<size_t>(state.range(0)), 4);
  for (auto _ : state) benchmark::DoNotOptimize(dnat_of_nat(a));
  against(state, cost_binary_to_numeral(static_cast<double>(a.size()) * binary_to_decimal.limb_bits));
}
BENCHMARK(BM_BinaryToDecimal)->Arg(20000)->Arg(200000)->Arg(500000)->Unit(benchmark::kMillisecond);

// Quotient and remainder of range(0) limbs by range(1) limbs.
template <class V>
void division(benchmark::State& state, V (*make)(size_t, uint64_t), const division_speed& k) {
  V a = make(static_cast<size_t>(state.range(0)), 5), b = make(static_cast<size_t>(state.range(1)), 6), q, r;
  for (auto _ : state) {
    nat_divmod(a, b, &q, &r);
    benchmark::DoNotOptimize(q.data());
  }
  double bits = k.product.limb_bits;
  against(state, cost_division(k, static_cast<double>(a.size()) * bits, static_cast<double>(b.size()) * bits));
}

void BM_BinaryDivision(benchmark::State& state) { division(state, binary, binary_division); }
void BM_DecimalDivision(benchmark::State& state) { division(state, decimal, decimal_division); }

#define DIVISION_SIZES \
  Args({300000, 150000})->Args({1000000, 1400})->Args({1000000, 100})->Args({160000, 150000})->Unit(benchmark::kMillisecond)
BENCHMARK(BM_BinaryDivision)->DIVISION_SIZES;
BENCHMARK(BM_DecimalDivision)->DIVISION_SIZES;

}  // namespace
