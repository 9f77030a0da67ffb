// Limits on the cost of what a single request computes: every limit of the
// arithmetic, conversion and bit-list built-ins lives here.
//
// A request (an operator, a conversion, a bit list, an element of a number,
// a comparison, a numeral taken apart by the machine) estimates the work
// that it will really do before it starts, from the sizes of its operands,
// and gives Z at once when the estimate is past `request_seconds`.  Answers
// that need no such work (a value compared with itself, values of different
// kinds, signs, a numeral's low bits) are never refused.  No request then
// runs for much more than about a second on the machine the speeds were
// measured on.  Sizes have no limit of their own: memory bounds them.
//
// Numbers are held as decimal numerals: integers compute in base-10^9
// limbs, and numbs (whose bits interleave) are read into binary limbs and
// written back.  The work is modelled kernel by kernel as
// seconds = c * n^e * log2(n)^l for n limbs, with the constants measured on
// the release build (8-core AMD EPYC virtual machine at 2.1 GHz, whose page
// faults are slow), one request in a fresh process, fresh pages included,
// random operands, the machine shared with other builds, so the constants
// lean high:
//
//   kernel                 limb       measured                       c       e  l
//   binary product         64 bits    150,000 x 150,000: 0.3-0.75 s  1.7e-7  1  1
//   decimal product        9 digits   656,000 x 656,000: 0.7-1.0 s   7.5e-8  1  1
//   decimal to binary      9 digits   500,000: 1.0-1.45 s            8.0e-9  1  2
//   binary to decimal      64 bits    200,000: 1.0-1.25 s            2.1e-8  1  2
//   a power of two         64 bits    366,000: 0.87 s                8.0e-9  1  2
//     to decimal
//   long division          either     10^6 by 149 (quotient by       5.0e-9 per limb of
//                                     divisor): 0.44 s (binary 0.34) quotient times limb of divisor
//
// Products whose shorter factor reaches a transform threshold of
// core/numbers/natural.h (1,200 binary limbs, 1,500 decimal) go through one
// number-theoretic transform of both factors (n log n); below it the longer
// factor is cut into pieces of the shorter one's length, each multiplied by
// Karatsuba's split (6e-9 s per s^log2(3) binary, 5e-9 decimal: 2,000,000
// binary limbs by 1,000, 0.70-0.82 s), or, below the Karatsuba threshold
// (32 and 48 limbs), by the schoolbook (1e-9 s per pair of limbs); both
// write the product's limbs into fresh pages (5e-8 s a limb: 2,000,000 by
// one binary limb, 0.07-0.11 s).  Conversions split in halves with those
// products (n log^2 n); a power of two splits into a zero half and a power
// of two, and costs a few products.  A quotient or a divisor shorter than
// nat_division_threshold (150) limbs is divided by the long division (one
// limb of quotient per pass over the divisor).  Longer ones are divided by
// Newton reciprocals in blocks of the quotient no longer than the divisor:
// the estimate is `division_overhead` times three products, each block of
// quotient by the divisor (to take it off), each block by the reciprocal
// (to make it) and the reciprocal itself (about one product of a block by
// itself).  Measured, against that estimate: decimal 159,000 limbs of
// quotient by 159,000: 0.32 s of 0.82 estimated; 300,000 by 300,000: 0.68
// of 1.62; 175,000 by 159,000 (two blocks): 0.45 of 0.87; 1,000,000 by
// 1,400 (Karatsuba blocks, the worst ratio): 1.32 of 2.15; 1,400 by
// 1,000,000: 0.61 of 1.08; 150 by 1,000,000: 0.19 of 0.77; binary 300,000 by
// 300,000: 1.23 of 3.67; 500,000 by 50,000: 1.46 of 3.71.  Ten million
// digits by five million (1.1 million decimal limbs by 555,556) take
// 1.1-1.3 s: past the budget.
//
// When a kernel gets faster (or changes its algorithm), change its row
// here: every limit that depends on it follows.  bench/micro/kernels.cpp
// times each kernel against its row (repeated, so with warm pages: a
// fraction of these one-shot figures), and bench/limits each family of
// requests just below its limit; the tests of the limits run each family
// near its limit and just past it.
#pragma once
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/numbers/natural.h"

// ---- budgets -------------------------------------------------------------------

#ifndef VORN_FUZZ_LIMITS
// The estimated time of one request, in seconds of the reference machine.
constexpr double request_seconds = 1.0;
// Byte strings, bracket texts and numerals have no limit of their own:
// memory alone bounds them (a failed allocation ends the run with the
// out-of-memory line).  A size that no process can hold, 2^47 bytes (a
// 64-bit Linux process's address space) or more, is refused, as `post`
// refuses it.
constexpr int64_t sequence_byte_limit = (int64_t(1) << 47) - 1;
constexpr int64_t number_digit_limit = (int64_t(1) << 47) - 1;
#else
// The fuzz targets run thousands of inputs a second in a build many times
// slower, within a few hundred megabytes: the budget scaled down, and the
// sizes held to what that memory takes.
constexpr double request_seconds = 0.002;
constexpr int64_t sequence_byte_limit = int64_t(1) << 24;
constexpr int64_t number_digit_limit = int64_t(1) << 20;
#endif
// Making one cell of a list of bits (lots), annotating it and releasing it
// when the list is dropped: allocation, fresh pages and pointer chasing
// (4 million cells, 0.53 s on a quiet machine; 3.2 million, 1.2-1.75 s on
// a busy one; 12.6 million, 2.9 s on a shared one: the cost per cell grows
// with the list, and the figure is the one at the limit's size).
constexpr double list_cell_seconds = 1.4e-7;
// Walking a list of bits that a program built, cell by cell: pointer
// chasing through memory, 12.9 million cells in 1.2 s.
constexpr double list_walk_seconds = 9e-8;

// ---- kernel speeds ---------------------------------------------------------------

struct kernel_speed {
  double seconds;    // c
  double exponent;   // e
  double log_power;  // l
  double limb_bits;  // bits per limb of the kernel's base
};

// Products: the schoolbook (seconds per pair of limbs) while the shorter
// factor is below the Karatsuba threshold of core/numbers/natural.h, then
// Karatsuba's split (seconds per s^log2(3) for a square of s limbs, the
// longer factor cut into pieces of the shorter one's length), both with the
// writing of each limb of the product; from the transform threshold on one
// transform of both factors together (the kernel, on the limbs of both).
struct product_speed {
  kernel_speed transform;
  double school_pair_seconds;
  double karatsuba_seconds;
  double limb_seconds;
  double karatsuba_limbs;
  double transform_limbs;
};

constexpr product_speed binary_product{{1.7e-7, 1, 1, 64}, 1.0e-9, 6.0e-9, 5.0e-8, nat_karatsuba_threshold,
                                       nat_transform_threshold};
constexpr product_speed decimal_product{{7.5e-8, 1, 1, 29.897}, 1.0e-9, 5.0e-9, 5.0e-8, dnat_karatsuba_threshold,
                                        dnat_transform_threshold};
constexpr kernel_speed decimal_to_binary{8.0e-9, 1, 2, 29.897};
constexpr kernel_speed binary_to_decimal{2.1e-8, 1, 2, 64};
constexpr kernel_speed power_of_two_to_decimal{8.0e-9, 1, 2, 64};

// Division: the products of the division by reciprocals, and the long
// division's seconds per limb pair (quotient limb times divisor limb).
struct division_speed {
  kernel_speed product;
  double long_pair_seconds;
};

constexpr division_speed binary_division{binary_product.transform, 5.0e-9};
constexpr division_speed decimal_division{decimal_product.transform, 5.0e-9};
// The division by reciprocals' other work (corrections, copies) and the
// spread of its products' speeds, as a factor on its three products.
constexpr double division_overhead = 1.25;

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

// A product of two numbers of a and b bits, by the method that nat_mul
// takes for the shorter factor's length.
inline double cost_product(const product_speed& k, double a_bits, double b_bits) {
  double bits = k.transform.limb_bits;
  double small = std::max(1.0, std::ceil(std::min(a_bits, b_bits) / bits));
  double big = std::max(1.0, std::ceil(std::max(a_bits, b_bits) / bits));
  double written = k.limb_seconds * (small + big);
  if (small < k.karatsuba_limbs) return k.school_pair_seconds * small * big + written;
  if (small < k.transform_limbs)
    return std::ceil(big / small) * k.karatsuba_seconds * std::pow(small, std::log2(3.0)) + written;
  return kernel_seconds(k.transform, small + big) / 2;
}

// A product of the longer of two numbers of a and b limbs cut into pieces of
// the shorter one's length, without rounding the count of pieces: the blocks
// of a division's quotient are of nearly equal length, so one limb more than
// the divisor is no second block of the divisor's length.
inline double cost_blocks(const kernel_speed& k, double a, double b) {
  double small = std::min(a, b), big = std::max(a, b);
  return big / small * kernel_seconds(k, 2 * small) / 2;
}

// Dividing a number of a bits by one of b bits (quotient and remainder),
// by long division or by reciprocals as nat_divmod chooses.
inline double cost_division(const division_speed& k, double a_bits, double b_bits) {
  double la = limbs_of(k.product, a_bits), lb = limbs_of(k.product, b_bits);
  if (la < lb) return k.long_pair_seconds * la;
  double lq = la - lb + 1, block = std::min(lq, lb);
  if (block < static_cast<double>(nat_division_threshold)) return k.long_pair_seconds * lq * lb;
  return division_overhead * (cost_blocks(k.product, lq, lb) + cost_blocks(k.product, lq, block) +
                              cost_blocks(k.product, block, block));
}

// A power of `bits` by squaring: the last square costs most, and the
// earlier ones together about as much again (measured: 7^6,852,351, of
// 5.8 million digits, 0.26 s for an estimate of 0.5 s).
inline double cost_power(const product_speed& k, double bits) { return cost_product(k, bits / 2, bits / 2); }

// ---- request estimates, in seconds -------------------------------------------------

// A number read from its numeral into binary, and a binary result made into
// its numeral.
inline double cost_numeral_to_binary(double bits) { return cost_convert(decimal_to_binary, bits); }
inline double cost_binary_to_numeral(double bits) { return cost_convert(binary_to_decimal, bits); }
// The numeral of a number of `bits` bits whose binary is a power of two and
// a number of `low_bits` bits below it (a bit set far above a number).
inline double cost_power_of_two_to_numeral(double bits, double low_bits) {
  return cost_convert(power_of_two_to_decimal, bits) + cost_binary_to_numeral(low_bits);
}

// An operation on two numbs (exact fractions) of a and b bits: both are
// read into binary, computed on, and the result of `result_bits` written
// back as a numeral.
inline double cost_numb_operation(double a_bits, double b_bits, double kernel, double result_bits) {
  return cost_numeral_to_binary(a_bits) + cost_numeral_to_binary(b_bits) + kernel +
         cost_binary_to_numeral(result_bits);
}

// A list of bits of `cells` cells made, annotated and released.
inline double cost_list_cells(double cells) { return list_cell_seconds * cells; }

// ---- decisions ----------------------------------------------------------------------

// Every request that a limit turns away is counted, with the estimate that
// decided it (infinity for a size past a size limit), so that a test can see
// that a refusal came from the estimate, before any work, without timing it.
struct limit_refusals {
  int64_t count = 0;
  double seconds = 0;
};
inline limit_refusals refusals_so_far;

inline bool limit_refuse(double seconds) {
  ++refusals_so_far.count;
  refusals_so_far.seconds = seconds;
  return false;
}

inline bool cost_fits(double seconds) { return seconds <= request_seconds || limit_refuse(seconds); }

// A size (bytes, digits, list cells) within its limit.
template <class T>
inline bool size_fits(T size, T limit) {
  return size <= limit || limit_refuse(HUGE_VAL);
}
