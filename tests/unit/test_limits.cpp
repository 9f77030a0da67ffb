// The limits of core/numbers/limits.h, family by family: a request at the
// largest size that the estimate admits computes its result, and one just
// past it gives Z, turned away by that estimate before any work.  The sizes
// are found from the estimates themselves, so the tests follow the header
// when a kernel gets faster.  The sanitizer build runs only the requests
// past the limit: near it, it would take minutes.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cmath>
#include <functional>
#include <string>

#include "builtins/language/arith_dispatch.h"
#include "core/numbers/limits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

struct family {
  const char* name;
  // The estimate that the built-in makes for a request of this size (a
  // count of digits, bits, bytes or list cells), and whether other limits
  // admit the size.
  std::function<double(int64_t)> cost;
  std::function<bool(int64_t)> admitted;
  // Makes the operands and calls the built-in.
  std::function<value(int64_t)> request;
};

bool fits(const family& f, int64_t size) { return f.admitted(size) && cost_fits(f.cost(size)); }

// The largest size that the limits admit (the estimates grow with the size).
int64_t largest_fitting(const family& f) {
  int64_t lo = 1, hi = int64_t(1) << 40;
  while (lo + 1 < hi) {
    int64_t mid = lo + (hi - lo) / 2;
    (fits(f, mid) ? lo : hi) = mid;
  }
  return lo;
}

double digit_bits(int64_t digits) { return bits_of_digits(static_cast<double>(digits)); }
bool any_size(int64_t) { return true; }
bool digit_size(int64_t digits) { return digits <= number_digit_limit; }

std::string digits(int64_t n, char d) { return std::string(static_cast<size_t>(n), d); }

value list_of_ones(int64_t cells) {
  value acc = leaf("K");
  value j = leaf("J"), k = leaf("K");
  for (int64_t i = 0; i < cells; ++i) acc = apply2(j, k, std::move(acc));
  return acc;
}

std::vector<family> families() {
  return {
      {"product of two integers",
       [](int64_t k) { return cost_product(decimal_product, digit_bits(k), digit_bits(k)); }, digit_size,
       [](int64_t k) { return call("mult", num(digits(k, '9')), num(digits(k, '8'))); }},
      {"quotient of integers",
       [](int64_t k) { return cost_division(decimal_division, digit_bits(2 * k), digit_bits(k)); }, any_size,
       [](int64_t k) { return call("over", num(digits(2 * k, '9')), num(digits(k, '7'))); }},
      {"remainder of integers",
       [](int64_t k) { return cost_division(decimal_division, digit_bits(2 * k), digit_bits(k)); }, any_size,
       [](int64_t k) { return call("cent", num(digits(2 * k, '9')), num(digits(k, '7'))); }},
      // Long division (a divisor or a quotient of 145 limbs), and the
      // division by reciprocals that works in Karatsuba blocks (a divisor of
      // 1,400 limbs): the shapes least favourable to their estimates.
      {"quotient by a short divisor",
       [](int64_t k) { return cost_division(decimal_division, digit_bits(k + 1300), digit_bits(1300)); }, digit_size,
       [](int64_t k) { return call("over", num(digits(k + 1300, '9')), num(digits(1300, '7'))); }},
      {"remainder with a short quotient",
       [](int64_t k) { return cost_division(decimal_division, digit_bits(k + 1300), digit_bits(k)); }, digit_size,
       [](int64_t k) { return call("cent", num(digits(k + 1300, '9')), num(digits(k, '7'))); }},
      {"quotient by a divisor of 12,600 digits",
       [](int64_t k) { return cost_division(decimal_division, digit_bits(k + 12600), digit_bits(12600)); }, digit_size,
       [](int64_t k) { return call("over", num(digits(k + 12600, '9')), num(digits(12600, '7'))); }},
      {"integer power",
       [](int64_t n) { return cost_power(decimal_product, bits_of_digits(std::log10(8.0) * n + 1)); },
       [](int64_t n) { return std::log10(8.0) * n + 1 <= number_digit_limit; },
       [](int64_t n) { return call("powa", num(7), num(n)); }},
      {"power of two as a numb", [](int64_t n) { return cost_power_of_two_to_numeral(2.0 * n + 1, 0); }, any_size,
       [](int64_t n) { return call("powa", num("004"), num(n)); }},
      {"product of two numbs",
       [](int64_t k) {
         double b = digit_bits(k + 2);
         return cost_numb_operation(b, b, cost_product(binary_product, b, b), 2 * b);
       },
       any_size, [](int64_t k) { return call("mult", num("00" + digits(k, '7')), num("00" + digits(k, '3'))); }},
      {"sum of two numbs",
       [](int64_t k) {
         double b = digit_bits(k + 2);
         return cost_numb_operation(b, b, 0, b + 2);
       },
       any_size, [](int64_t k) { return call("plus", num("00" + digits(k, '7')), num("00" + digits(k, '3'))); }},
      {"bit set far up",
       [](int64_t i) { return cost_numeral_to_binary(digit_bits(1)) + cost_power_of_two_to_numeral(i + 2.0, 2); },
       any_size, [](int64_t i) { return call("cork", num(1), num(i), leaf("K")); }},
      // Bits of an integer's numeral that neither its last digits nor its
      // length decide are read after a conversion into binary.
      {"bit in the middle of an integer", [](int64_t k) { return cost_numeral_to_binary(digit_bits(k)); }, any_size,
       [](int64_t k) { return call("look", num(digits(k, '7')), num(k)); }},
      // The numb 2R + 1 of R = 77...7 (k digits), negated, is 2R: what is
      // written is R less its top bit, of k log2(10) + log2(7/9) bits.
      {"negation of a numb",
       [](int64_t k) {
         long double top = std::floor(static_cast<long double>(k) * std::log2(10.0L) + std::log2(7.0L / 9.0L));
         return cost_numeral_to_binary(digit_bits(k + 2)) + cost_binary_to_numeral(static_cast<double>(top));
       },
       any_size, [](int64_t k) { return call("wave", num("00" + digits(k, '7'))); }},
      // A bit changed inside a number: read into binary, written back.
      {"bit cleared in an integer",
       [](int64_t k) { return cost_numeral_to_binary(digit_bits(k)) + cost_binary_to_numeral(digit_bits(k) + 2); },
       any_size, [](int64_t k) { return call("cork", num(digits(k, '7')), num(5), leaf("H")); }},
      {"list of an integer's bits",
       [](int64_t k) { return cost_numeral_to_binary(digit_bits(k)) + cost_list_cells(digit_bits(k)); }, any_size,
       [](int64_t k) { return call("lots", num(digits(k, '7'))); }},
      {"real of a numb", [](int64_t k) { return cost_numeral_to_binary(digit_bits(k + 2)); }, any_size,
       [](int64_t k) { return call("real", num("00" + digits(k, '5'))); }},
      {"comparison of numbs", [](int64_t k) { return 2 * cost_numeral_to_binary(digit_bits(k + 2)); }, any_size,
       [](int64_t k) { return call("less", num("00" + digits(k, '5')), num("00" + digits(k, '6'))); }},
      {"list of a byte string's bits", [](int64_t n) { return cost_list_cells(8.0 * static_cast<double>(n) + 1); },
       any_size,
       [](int64_t n) { return call("lots", post(digits(n, '\x7f'))); }},
      {"number of a list of bits",
       [](int64_t cells) {
         double n = static_cast<double>(cells);
         return 2 * list_walk_seconds * n + cost_binary_to_numeral(n);
       },
       any_size, [](int64_t cells) { return call("lits", list_of_ones(cells)); }},
  };
}

class Limits : public BuiltinTest {};

// The refusals a request made, and the estimate behind the last one.
struct refusals_of {
  int64_t count;
  double seconds;
};

refusals_of refusals_during(const std::function<void()>& f) {
  int64_t before = refusals_so_far.count;
  f();
  return {refusals_so_far.count - before, refusals_so_far.seconds};
}

// At the largest size that the limits admit, every family computes its
// result: no limit turns the request away.  How long each takes against its
// estimate is reported by bench/limits, not tested: the time depends on the
// machine and on its load.
TEST_F(Limits, EachFamilyComputesNearItsLimit) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "near the limits the sanitizer build takes minutes";
#endif
  for (const family& f : families()) {
    int64_t size = largest_fitting(f);
    value out;
    auto start = std::chrono::steady_clock::now();
    refusals_of r = refusals_during([&] { out = f.request(size); });
    double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_FALSE(cell_is_leaf(out.c) && leaf_tag(out) == 'Z') << f.name << " at " << size;
    EXPECT_EQ(r.count, 0) << f.name << " at " << size;
    if (getenv("VORN_LIMITS_REPORT"))
      printf("%-40s size %12lld  estimate %5.2f s  took %5.2f s\n", f.name, static_cast<long long>(size), f.cost(size),
             took);
  }
}

// Just past its limit every family gives Z, and the refusal comes from the
// estimate of that very request (or from a size limit, which records an
// infinite estimate), made from the sizes of the operands before any work.
TEST_F(Limits, EachFamilyGivesZAtOnceJustPastItsLimit) {
  for (const family& f : families()) {
    int64_t size = largest_fitting(f) + 1;
    value out;
    refusals_of r{0, 0};
    if (std::string(f.name) == "number of a list of bits") {
      // Making the operand is not part of the request.
      value list = list_of_ones(size);
      r = refusals_during([&] { out = call("lits", list); });
    } else {
      r = refusals_during([&] { out = f.request(size); });
    }
    EXPECT_TRUE(cell_is_leaf(out.c) && leaf_tag(out) == 'Z') << f.name << " at " << size;
    EXPECT_EQ(r.count, 1) << f.name << " at " << size;
    if (f.admitted(size))
      EXPECT_NEAR(r.seconds, f.cost(size), 1e-9 * f.cost(size)) << f.name << " at " << size;
    else
      EXPECT_EQ(r.seconds, HUGE_VAL) << f.name << " at " << size;
  }
}

// The programs that used to run for minutes end at once with Z: each is
// turned away by its estimate.  The operands are made first.
TEST_F(Limits, HugeRequestsEndAtOnce) {
  value twenty_million = num(digits(20000000, '9')), ten_million = num(digits(10000000, '7'));
  value three_million = post(digits(3000000, 'a'));
  std::vector<std::function<value()>> requests = {
      [] { return call("powa", num(2), num(100000000)); },
      [] { return call("powa", num("004"), num(100000000)); },
      [] { return call("cork", num(1), num(100000000), leaf("K")); },
      [] { return call("powa", num(33554432), num(33554432)); },
      [&] { return call("over", twenty_million, ten_million); },
      [&] { return call("lots", three_million); },
  };
  for (size_t i = 0; i < requests.size(); ++i) {
    value out;
    refusals_of r = refusals_during([&] { out = requests[i](); });
    EXPECT_EQ(show(out), "Z") << "request " << i;
    EXPECT_EQ(r.count, 1) << "request " << i;
  }
}

// Answers that need no work on a number's size are given at any size: a
// value compared with itself, values of different kinds, equal numerals,
// numbs of different signs, the sign of a number (also of a list ending in
// a numeral), a numeral's low bits and those above its top.  The numbers
// have 4.5 million digits, which no conversion within the limits reads
// (one would give Z), and nothing is refused.
TEST_F(Limits, CheapAnswersAreNeverRefused) {
  const std::string m = digits(4500000, '5');
  ASSERT_FALSE(cost_fits(cost_numeral_to_binary(digit_bits(4500000))));
  const value x = num("00" + m), x_again = num("00" + m), negative = num("000" + m);
  const value i = num(m), i_negative = num("0" + m);
  const value i_list = bit_list("KK", num(m)), i_list_negative = bit_list("KH", num(m));
  struct row {
    const char* what;
    std::function<value()> request;
    const char* want;
  };
  const row rows[] = {
      {"x = x", [&] { return call("same", x, x); }, "K"},
      {"x # x", [&] { return call("diff", x, x); }, "H"},
      {"x < x", [&] { return call("less", x, x); }, "H"},
      {"x > x", [&] { return call("gteq", x, x); }, "K"},
      {"equal numerals", [&] { return call("same", x, x_again); }, "K"},
      {"equal numerals ordered", [&] { return call("less", x, x_again); }, "H"},
      {"different numerals", [&] { return call("same", x, negative); }, "H"},
      {"negative < positive", [&] { return call("less", negative, x); }, "K"},
      {"positive < negative", [&] { return call("less", x, negative); }, "H"},
      {"negative > positive", [&] { return call("gteq", negative, x); }, "H"},
      {"numb = K", [&] { return call("same", x, leaf("K")); }, "H"},
      {"numb < byte string", [&] { return call("less", x, post("a")); }, "H"},
      {"integer < numb", [&] { return call("less", num(3), x); }, "K"},
      {"numb < real", [&] { return call("less", x, real(1)); }, "K"},
      {"huge integer < numb", [&] { return call("less", i, x); }, "K"},
      {"integers by their texts", [&] { return call("less", i_negative, i); }, "K"},
      {"sign of a numb", [&] { return call("buck", x); }, "K"},
      {"sign of a negative numb", [&] { return call("buck", negative); }, "H"},
      {"sign of an integer", [&] { return call("buck", i); }, "K"},
      {"sign of a negative integer", [&] { return call("buck", i_negative); }, "H"},
      {"sign of a list", [&] { return call("buck", i_list); }, "K"},
      {"sign of a negative list", [&] { return call("buck", i_list_negative); }, "H"},
      {"kind bit", [&] { return call("look", x, num(0)); }, "H"},
      {"sign bit", [&] { return call("look", x, num(1)); }, "K"},
      {"sign bit of a negative numb", [&] { return call("look", negative, num(1)); }, "H"},
      {"lowest bit of a numb", [&] { return call("look", x, num(2)); }, "K"},
      {"lowest bit of an integer", [&] { return call("look", i, num(2)); }, "K"},
      {"a bit above the top", [&] { return call("look", i, num(1000000000)); }, "H"},
  };
  for (const row& r : rows) {
    value out;
    refusals_of refused = refusals_during([&] { out = r.request(); });
    EXPECT_EQ(show(out), r.want) << r.what;
    EXPECT_EQ(refused.count, 0) << r.what;
  }
}

// A long integer result keeps its digits unwritten until something reads
// them (core/terms/cell.h): neither the estimates of further arithmetic
// nor its sign read them.
TEST_F(Limits, EstimatesAndSignsLeaveAnIntegersDigitsUnwritten) {
  value x = call("mult", num(digits(5000, '9')), num(digits(5000, '7')));
  ASSERT_TRUE(leaf_text_pending(x.c));
  for (const char* op : {"mult", "plus", "dash", "over"}) EXPECT_EQ(value_kind(call(op, x, num(3)).c), kind::hint) << op;
  EXPECT_EQ(show(call("buck", x)), "K");
  EXPECT_TRUE(leaf_text_pending(x.c));
}

// Byte strings and bracket texts that + and * make have no limit of their
// own (memory decides, and tests/e2e shows that a repetition past 2^30
// bytes asks for it); only a size that no process can hold is refused.
TEST(SequenceSizes, OnlySizesPastAnAddressSpaceAreRefused) {
  for (int64_t bytes : {int64_t(0), (int64_t(1) << 30) + 1, int64_t(1) << 32, int64_t(1) << 40})
    EXPECT_TRUE(sequence_size_fits(bytes)) << bytes;
  for (int64_t bytes : {int64_t(1) << 47, int64_t(1) << 62}) EXPECT_FALSE(sequence_size_fits(bytes)) << bytes;
}

// A product with a short factor is estimated by the method that makes it:
// the schoolbook or Karatsuba's split in pieces, in time linear in the
// longer factor (70 million digits by one, some 0.2 s), not as transforms.
TEST(ProductEstimates, ShortFactorsCostTimeLinearInTheLongerOne) {
  const double long_factor = digit_bits(70000000);
  EXPECT_TRUE(cost_fits(cost_product(decimal_product, long_factor, digit_bits(1))));
  EXPECT_TRUE(cost_fits(cost_product(binary_product, long_factor, 64)));
  EXPECT_LT(cost_product(decimal_product, long_factor, digit_bits(900)), 2 * cost_product(decimal_product, long_factor, digit_bits(450)));
  // Two long factors still cost past the budget.
  EXPECT_FALSE(cost_fits(cost_product(decimal_product, long_factor, long_factor)));
}

}  // namespace
