// Micro-benchmarks of the number cores: big integer products and quotients,
// numeral conversions and numb arithmetic.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>

#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"
#include "core/numbers/real.h"
#include "support/fdout.h"

namespace {

std::string digits(size_t n, uint64_t seed) {
  std::mt19937_64 rng(seed);
  std::string s(1, static_cast<char>('1' + rng() % 9));
  while (s.size() < n) s.push_back(static_cast<char>('0' + rng() % 10));
  return s;
}

value leaf_of(const std::string& s) { return leaf_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

void BM_HintMult(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  value a = leaf_of(digits(n, 1)), b = leaf_of(digits(n, 2));
  for (auto _ : state) benchmark::DoNotOptimize(hint_mult(a, b));
}
BENCHMARK(BM_HintMult)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The 2n-digit product divided by one of its n-digit factors.
void BM_HintOver(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  value a = leaf_of(digits(n, 1)), b = leaf_of(digits(n, 2));
  value p = hint_mult(a, b);
  for (auto _ : state) benchmark::DoNotOptimize(hint_over(p, a));
}
BENCHMARK(BM_HintOver)->Arg(100)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HintCent(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  value a = leaf_of(digits(n, 1)), b = leaf_of(digits(n, 2));
  value p = hint_plus(hint_mult(a, b), leaf_from_cstr("12345"));
  for (auto _ : state) benchmark::DoNotOptimize(hint_cent(p, a));
}
BENCHMARK(BM_HintCent)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_HintPlus(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  value a = leaf_of(digits(n, 1)), b = leaf_of("0" + digits(n, 2));
  for (auto _ : state) benchmark::DoNotOptimize(hint_plus(a, b));
}
BENCHMARK(BM_HintPlus)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_HintPowa(benchmark::State& state) {
  value base = leaf_from_cstr("3"), e = leaf_of(std::to_string(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(hint_powa(base, e));
}
BENCHMARK(BM_HintPowa)->Arg(20959)->Arg(209590)->Unit(benchmark::kMillisecond);

// Numeral text to bit string and back.
void BM_NumeralRoundTrip(benchmark::State& state) {
  str t = str_from_text(digits(static_cast<size_t>(state.range(0)), 3).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(bitstr_to_numeral(bits_of_numeral(t)));
}
BENCHMARK(BM_NumeralRoundTrip)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_NumeralTail(benchmark::State& state) {
  str t = str_from_text(digits(static_cast<size_t>(state.range(0)), 4).c_str());
  for (auto _ : state) benchmark::DoNotOptimize(numeral_tail(t));
}
BENCHMARK(BM_NumeralTail)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

// Numb products and remainders on numbers of about n digits.
void BM_NumbMultCent(benchmark::State& state) {
  bug_note_set_path("/dev/null");
  size_t n = static_cast<size_t>(state.range(0));
  value a = hint_to_numb(leaf_of(digits(n, 5))), b = hint_to_numb(leaf_of(digits(n / 2, 6)));
  for (auto _ : state) {
    benchmark::DoNotOptimize(numb_mult(a, b));
    benchmark::DoNotOptimize(numb_cent(a, b));
  }
  bug_note_set_path("/tmp/both.bug");
}
BENCHMARK(BM_NumbMultCent)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// Decimal text to base-10^9 limbs and back, per digit.
void BM_DecimalTextToLimbsAndBack(benchmark::State& state) {
  std::string t = digits(static_cast<size_t>(state.range(0)), 7);
  std::string out(t.size(), '0');
  for (auto _ : state) {
    dnat m = dnat_from_msd(reinterpret_cast<const unsigned char*>(t.data()), static_cast<int64_t>(t.size()));
    dnat_write_msd(m, reinterpret_cast<unsigned char*>(out.data()), static_cast<int64_t>(out.size()));
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_DecimalTextToLimbsAndBack)->Arg(1000)->Arg(1000000);

// Binary to decimal and back (divide and conquer over transform products).
void BM_BaseConversion(benchmark::State& state) {
  dnat d = dnat_from_msd(reinterpret_cast<const unsigned char*>(digits(static_cast<size_t>(state.range(0)), 8).data()),
                         state.range(0));
  for (auto _ : state) benchmark::DoNotOptimize(dnat_of_nat(nat_of_dnat(d)));
}
BENCHMARK(BM_BaseConversion)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// A product of n decimal digits from two factors of n / 2 digits.
void BM_DecimalProduct(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  std::string x = digits(n / 2, 10), y = digits(n / 2, 11);
  dnat a = dnat_from_msd(reinterpret_cast<const unsigned char*>(x.data()), static_cast<int64_t>(x.size()));
  dnat b = dnat_from_msd(reinterpret_cast<const unsigned char*>(y.data()), static_cast<int64_t>(y.size()));
  for (auto _ : state) benchmark::DoNotOptimize(nat_mul(a, b));
}
BENCHMARK(BM_DecimalProduct)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

// Quotient and remainder of an n-digit dividend by an n/2-digit divisor, in
// decimal limbs (integers) and in binary limbs of the same values (numbs).
template <class V>
void division_bench(benchmark::State& state, const V& a, const V& b) {
  V q, r;
  for (auto _ : state) {
    nat_divmod(a, b, &q, &r);
    benchmark::DoNotOptimize(q.data());
    benchmark::DoNotOptimize(r.data());
  }
}

dnat random_dnat(size_t n, uint64_t seed) {
  std::string t = digits(n, seed);
  return dnat_from_msd(reinterpret_cast<const unsigned char*>(t.data()), static_cast<int64_t>(t.size()));
}

void BM_DecimalDivision(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  division_bench(state, random_dnat(n, 12), random_dnat(n / 2, 13));
}
BENCHMARK(BM_DecimalDivision)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_BinaryDivision(benchmark::State& state) {
  size_t n = static_cast<size_t>(state.range(0));
  division_bench(state, nat_of_dnat(random_dnat(n, 14)), nat_of_dnat(random_dnat(n / 2, 15)));
}
BENCHMARK(BM_BinaryDivision)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMillisecond);

void BM_RealNumbRoundTrip(benchmark::State& state) {
  std::mt19937_64 rng(9);
  for (auto _ : state) {
    uint64_t b = rng() & 0x7FEFFFFFFFFFFFFFull;
    double x;
    std::memcpy(&x, &b, 8);
    benchmark::DoNotOptimize(numb_to_real(real_to_numb(real_from_double(x))));
  }
}
BENCHMARK(BM_RealNumbRoundTrip)->Unit(benchmark::kMicrosecond);

}  // namespace
