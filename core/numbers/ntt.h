// Products of very long naturals by a number-theoretic transform.
//
// The factors are cut into small pieces (a few bits, or a few decimal
// digits), the pieces are convolved exactly with transforms modulo the prime
// p = 2^64 - 2^32 + 1, and the convolution is carried back into limbs.  The
// piece size is the largest for which no coefficient of the convolution can
// reach p, so the result is exact.  Time O(n log n) against Karatsuba's
// O(n^1.58); the limb products switch to it above a threshold of a few
// thousand limbs (see natural.cpp).
#pragma once
#include <cstddef>
#include <cstdint>

// out[0, na + nb) = a * b for limbs of base 2^64 (a, b not empty).
void ntt_mul_bin(const uint64_t* a, size_t na, const uint64_t* b, size_t nb, uint64_t* out);
// The same for limbs of base 10^9.
void ntt_mul_dec(const uint32_t* a, size_t na, const uint32_t* b, size_t nb, uint32_t* out);
