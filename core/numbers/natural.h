// Unsigned integers of any size as limb vectors: the arithmetic engine under
// bit strings, decimal magnitudes and dyadic fractions.
//
// A number is a vector of limbs, least significant first, with no zero limb
// at the top (zero is the empty vector).  Two bases share one set of
// algorithms (schoolbook, Karatsuba and transform products, long division and
// division by Newton reciprocals, divide-and-conquer base conversion):
//   nat   base 2^64   bit strings, dyadic fractions
//   dnat  base 10^9   decimal texts
// Functions that build a result return it normalised; functions that take
// limb vectors expect them normalised.
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

using nat = std::vector<uint64_t>;
using dnat = std::vector<uint32_t>;

constexpr uint32_t dnat_base = 1000000000u;
constexpr int dnat_digits_per_limb = 9;

void nat_trim(nat& a);
void nat_trim(dnat& a);
int nat_cmp(const nat& a, const nat& b);
int nat_cmp(const dnat& a, const dnat& b);
nat nat_add(const nat& a, const nat& b);
dnat nat_add(const dnat& a, const dnat& b);
// a - b; a must not be smaller than b.
nat nat_sub(const nat& a, const nat& b);
dnat nat_sub(const dnat& a, const dnat& b);
// Products take the schoolbook while the shorter factor has fewer limbs than
// the Karatsuba threshold of its base, Karatsuba's split while it has fewer
// than the transform threshold, and the number-theoretic transform from
// there on (the cost estimates of core/numbers/limits.h draw the same lines).
constexpr size_t nat_karatsuba_threshold = 32, nat_transform_threshold = 1200;
constexpr size_t dnat_karatsuba_threshold = 48, dnat_transform_threshold = 1500;
nat nat_mul(const nat& a, const nat& b);
dnat nat_mul(const dnat& a, const dnat& b);
// a * m + k for a small factor and addend (below the base).
nat nat_mul_small(const nat& a, uint64_t m, uint64_t k = 0);
dnat nat_mul_small(const dnat& a, uint32_t m, uint32_t k = 0);
// Quotient and remainder by a non-zero divisor; either output may be null.
// A quotient and a divisor of at least nat_division_threshold limbs each are
// divided by Newton reciprocals on the fast products; a shorter quotient or
// divisor, and the reciprocals' start, by long division (the cost estimates
// of core/numbers/limits.h draw the same line).
constexpr size_t nat_division_threshold = 150;
void nat_divmod(const nat& a, const nat& b, nat* q, nat* r);
void nat_divmod(const dnat& a, const dnat& b, dnat* q, dnat* r);
// The long (schoolbook, quadratic) division alone, whatever the sizes: the
// reference that the tests hold the fast division to.
void nat_divmod_long(const nat& a, const nat& b, nat* q, nat* r);
void nat_divmod_long(const dnat& a, const dnat& b, dnat* q, dnat* r);
// Division by a small non-zero divisor (below 2^64 for nat, 2^32 for dnat);
// returns the remainder, stores the quotient when q is not null.
uint64_t nat_divmod_small(const nat& a, uint64_t d, nat* q);
uint64_t nat_divmod_small(const dnat& a, uint32_t d, dnat* q);

// ---- binary helpers ----------------------------------------------------------

int64_t nat_bitlen(const nat& a);
bool nat_bit(const nat& a, int64_t i);
// Index of the lowest set bit; the number must not be zero.
int64_t nat_ctz(const nat& a);
nat nat_shl(const nat& a, int64_t n);
nat nat_shr(const nat& a, int64_t n);
// a with bit i set.
void nat_set_bit(nat& a, int64_t i);
// Bits [pos, pos + 64) as one word.
uint64_t nat_word_at(const nat& a, int64_t pos);
nat nat_from_u64(uint64_t v);
// Little-endian bytes to limbs and back; nat_bytes_needed is the number of
// bytes up to the highest non-zero one.
nat nat_from_bytes(const unsigned char* p, int64_t n);
int64_t nat_bytes_needed(const nat& a);
// Writes exactly n bytes (n >= nat_bytes_needed), zero-padded at the top.
void nat_write_bytes(const nat& a, unsigned char* out, int64_t n);

// ---- decimal helpers ---------------------------------------------------------

// Value of a digit byte.  Bytes other than "0" to "9" have no meaning as
// digits; they read as a fixed digit derived from the byte so that malformed
// texts give a meaningless but well-defined number.
inline unsigned dec_digit(unsigned char c) {
  unsigned d = static_cast<unsigned char>(c - '0');
  return d < 10 ? d : d % 10;
}
// Digits most significant first / least significant first.
dnat dnat_from_msd(const unsigned char* p, int64_t n);
dnat dnat_from_lsd(const unsigned char* p, int64_t n);
// Number of significant decimal digits (0 for zero).
int64_t dnat_digits(const dnat& a);
// Writes exactly n digits (n >= dnat_digits), zero-padded at the top.
void dnat_write_msd(const dnat& a, unsigned char* out, int64_t n);
void dnat_write_lsd(const dnat& a, unsigned char* out, int64_t n);
// Decimal digit i (0 = units).
unsigned dnat_digit_at(const dnat& a, int64_t i);
bool dnat_is_odd(const dnat& a);

// ---- conversion between the bases ------------------------------------------

nat nat_of_dnat(const dnat& a);
dnat dnat_of_nat(const nat& a);
