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
// The work is modelled kernel by kernel as seconds = c * limbs^e, with the
// constants measured on the release build (8-core x86-64 at about 3 GHz,
// random operands, best of two runs):
//
//   kernel                      limbs        measured                     c        e
//   binary product (Karatsuba)  64 bits      150,000 x 150,000: 1.01 s    7.0e-9   1.585
//   decimal product             9 digits     150,000 x 150,000: 1.37 s    9.0e-9   1.585
//   binary to decimal           64 bits      50,000: 1.18 s, 70,000: 2.34 1.7e-8   1.68
//   decimal to binary           9 digits     300,000: 1.72 s              3.6e-9   1.585
//   long division (either base) per limb of quotient times limb of divisor:
//                               20,000 x 20,000: 1.2 s                    3.1e-9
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
// The most list cells that one request builds (lots): each costs a cell of
// 48 bytes and about 50 ns to make and as much to release; 20 million
// take about a second and a gigabyte.
constexpr int64_t list_cell_limit = int64_t(20) << 20;
#else
// The fuzz targets run thousands of inputs a second in a build many times
// slower, within a few hundred megabytes: the same limits, scaled down.
constexpr double request_seconds = 0.002;
constexpr int64_t sequence_byte_limit = int64_t(1) << 24;
constexpr int64_t number_digit_limit = int64_t(1) << 20;
constexpr int64_t list_cell_limit = int64_t(1) << 18;
#endif

// ---- kernel speeds ---------------------------------------------------------------

struct kernel_speed {
  double seconds;    // c: seconds for one limb (raised to the exponent)
  double exponent;   // e
  double limb_bits;  // bits per limb of the kernel's base
};

constexpr kernel_speed binary_product{7.0e-9, 1.585, 64};
constexpr kernel_speed decimal_product{9.0e-9, 1.585, 29.897};
constexpr kernel_speed binary_to_decimal{1.7e-8, 1.68, 64};
constexpr kernel_speed decimal_to_binary{3.6e-9, 1.585, 29.897};
// Long division: `seconds` per limb pair; the exponent is not used.
constexpr kernel_speed binary_division{3.1e-9, 1, 64};
constexpr kernel_speed decimal_division{3.1e-9, 1, 29.897};

// ---- sizes ------------------------------------------------------------------------

// Bits in a number of d decimal digits, rounded up.
inline double bits_of_digits(double d) { return d * 3.3219280948873623 + 1; }
// Decimal digits of a number of b bits, rounded up.
inline double digits_of_bits(double b) { return b * 0.30102999566398120 + 1; }

// ---- estimates, in seconds -------------------------------------------------------

inline double limbs_of(const kernel_speed& k, double bits) { return std::max(1.0, std::ceil(bits / k.limb_bits)); }

// Converting a number of `bits` from one base to the other.
inline double cost_convert(const kernel_speed& k, double bits) {
  return k.seconds * std::pow(limbs_of(k, bits), k.exponent);
}

// A product of two numbers of a and b bits: the longer factor is cut into
// pieces of the shorter one's length.
inline double cost_product(const kernel_speed& k, double a_bits, double b_bits) {
  double small = limbs_of(k, std::min(a_bits, b_bits)), big = limbs_of(k, std::max(a_bits, b_bits));
  return std::ceil(big / small) * k.seconds * std::pow(small, k.exponent);
}

// Dividing a number of a bits by one of b bits (quotient and remainder).
inline double cost_division(const kernel_speed& k, double a_bits, double b_bits) {
  double la = limbs_of(k, a_bits), lb = limbs_of(k, b_bits);
  return la < lb ? k.seconds * la : k.seconds * (la - lb + 1) * lb;
}

// A power of `bits` by squaring: the last square costs most, and each
// earlier one a third of the next.
inline double cost_power(const kernel_speed& k, double bits) {
  return 1.5 * cost_product(k, bits / 2, bits / 2);
}

inline bool cost_fits(double seconds) { return seconds <= request_seconds; }
