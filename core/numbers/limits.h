// Limits on the size and the cost of what a single request computes: every
// limit of the arithmetic, conversion and bit-list built-ins lives here.
//
// A request (an operator, a conversion, a bit list, an element of a number,
// a numeral taken apart by the machine) estimates the size of its result
// and the work of making it before it starts, from the sizes of its
// operands, and gives Z at once when the estimate is past a limit below.
// No request then runs for more than about `request_seconds` on the machine
// the speeds were measured on; an ordinary machine takes a few seconds.
//
// The work is modelled kernel by kernel as seconds = c * n^e * log2(n)^l
// for n limbs, with the constants measured on the release build (8-core
// x86-64 at about 3 GHz, random operands, best of two runs, the machine
// shared with other builds, so the constants lean high):
//
//   kernel                 limb       measured                       c       e  l
//   binary product         64 bits    150,000 x 150,000: 0.28 s      1.7e-7  1  1
//   decimal product        9 digits   150,000 x 150,000: 0.125 s     7.5e-8  1  1
//   binary to decimal      64 bits    201,000: 0.27 s                8.0e-9  1  2
//   decimal to binary      9 digits   500,000: 2.0 s                 1.3e-8  1  2
//   long division          either     20,000 into 40,000: 1.7 s      5.0e-9 per limb of
//                                     quotient times limb of divisor
//
// Products above a few thousand limbs go through a number-theoretic
// transform (n log n); conversions split in halves with those products
// (n log^2 n); division is the schoolbook one (quadratic).
//
// When a kernel gets faster (or changes its algorithm), change its row
// here: every limit that depends on it follows.  The tests of the limits
// run each family of requests near its limit and just past it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

// ---- budgets -------------------------------------------------------------------

#ifndef VORN_FUZZ_LIMITS
// The estimated time of one request, in seconds of the reference machine.
constexpr double request_seconds = 1.0;
// The largest byte string or bracket text (payload bytes) that a built-in
// builds: memory, not time, bounds these (copies are linear).
constexpr int64_t sequence_byte_limit = int64_t(1) << 30;
// The largest numeral (decimal digits) that a built-in builds, whatever
// the time estimate says: numbers need several working copies.
constexpr int64_t number_digit_limit = int64_t(1) << 28;
// The most list cells that one request builds (lots): each costs a cell
// and about 80 ns to make and to release; 21 million took 1.7 s, so 12
// million take about a second (and half a gigabyte).
constexpr int64_t list_cell_limit = int64_t(12) << 20;
// Walking a list of bits that a program built, cell by cell: pointer
// chasing through memory, 12.9 million cells in 1.2 s.
constexpr double list_walk_seconds = 9e-8;
#else
// The fuzz targets run thousands of inputs a second in a build many times
// slower, within a few hundred megabytes: the same limits, scaled down.
constexpr double request_seconds = 0.002;
constexpr int64_t sequence_byte_limit = int64_t(1) << 24;
constexpr int64_t number_digit_limit = int64_t(1) << 20;
constexpr int64_t list_cell_limit = int64_t(1) << 18;
constexpr double list_walk_seconds = 9e-8;
#endif

// ---- kernel speeds ---------------------------------------------------------------

struct kernel_speed {
  double seconds;    // c
  double exponent;   // e
  double log_power;  // l
  double limb_bits;  // bits per limb of the kernel's base
};

constexpr kernel_speed binary_product{1.7e-7, 1, 1, 64};
constexpr kernel_speed decimal_product{7.5e-8, 1, 1, 29.897};
constexpr kernel_speed binary_to_decimal{8.0e-9, 1, 2, 64};
constexpr kernel_speed decimal_to_binary{1.3e-8, 1, 2, 29.897};
// Long division: `seconds` per limb pair (quotient limb times divisor limb).
constexpr kernel_speed binary_division{5.0e-9, 1, 0, 64};
constexpr kernel_speed decimal_division{5.0e-9, 1, 0, 29.897};

// ---- sizes ------------------------------------------------------------------------

// Bits in a number of d decimal digits, rounded up.
inline double bits_of_digits(double d) { return d * 3.3219280948873623 + 1; }
// Decimal digits of a number of b bits, rounded up.
inline double digits_of_bits(double b) { return b * 0.30102999566398120 + 1; }

// ---- kernel estimates, in seconds --------------------------------------------------

inline double limbs_of(const kernel_speed& k, double bits) { return std::max(2.0, std::ceil(bits / k.limb_bits)); }

inline double kernel_seconds(const kernel_speed& k, double limbs) {
  return k.seconds * std::pow(limbs, k.exponent) * std::pow(std::log2(limbs), k.log_power);
}

// Converting a number of `bits` from one base to the other.
inline double cost_convert(const kernel_speed& k, double bits) { return kernel_seconds(k, limbs_of(k, bits)); }

// A product of two numbers of a and b bits: the longer factor is cut into
// pieces of the shorter one's length.
inline double cost_product(const kernel_speed& k, double a_bits, double b_bits) {
  double small = limbs_of(k, std::min(a_bits, b_bits)), big = limbs_of(k, std::max(a_bits, b_bits));
  return std::ceil(big / small) * kernel_seconds(k, 2 * small) / 2;
}

// Dividing a number of a bits by one of b bits (quotient and remainder).
inline double cost_division(const kernel_speed& k, double a_bits, double b_bits) {
  double la = limbs_of(k, a_bits), lb = limbs_of(k, b_bits);
  return la < lb ? k.seconds * la : k.seconds * (la - lb + 1) * lb;
}

// A power of `bits` by squaring: the last square costs most, and the
// earlier ones together about as much again (measured: 7^6,852,351, of
// 5.8 million digits, 0.26 s for an estimate of 0.5 s).
inline double cost_power(const kernel_speed& k, double bits) { return cost_product(k, bits / 2, bits / 2); }

// ---- request estimates, in seconds -------------------------------------------------

// A number read from its numeral into binary, and a binary result made into
// its numeral.
inline double cost_numeral_to_binary(double bits) { return cost_convert(decimal_to_binary, bits); }
inline double cost_binary_to_numeral(double bits) { return cost_convert(binary_to_decimal, bits); }

// An operation on two numbs (exact fractions) of a and b bits: both are
// read into binary, computed on, and the result of `result_bits` written
// back as a numeral.
inline double cost_numb_operation(double a_bits, double b_bits, double kernel, double result_bits) {
  return cost_numeral_to_binary(a_bits) + cost_numeral_to_binary(b_bits) + kernel +
         cost_binary_to_numeral(result_bits);
}

inline bool cost_fits(double seconds) { return seconds <= request_seconds; }
