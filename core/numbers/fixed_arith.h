// The integer operators on machine integers, for the small path (64 bits)
// and the wide path (128 bits) of the operators' dispatch, and for the
// register machine's small integers: each gives false when
// the exact result does not fit the type, or is no integer (a zero
// divisor), and the next path computes it.  Operands never hold the type's
// most negative value (small integers stop at -(2^63-1), wide ones at 38
// digits), so no negation or quotient of theirs can overflow.
#pragma once
#include <cstdint>

template <class T>
bool fixed_plus(T a, T b, T* out) {
  return !__builtin_add_overflow(a, b, out);
}

template <class T>
bool fixed_dash(T a, T b, T* out) {
  return !__builtin_sub_overflow(a, b, out);
}

inline bool fixed_mult(int64_t a, int64_t b, int64_t* out) { return !__builtin_mul_overflow(a, b, out); }

// The checked product in 128 bits is spelt out: not every compiler's
// runtime library has the 128-bit overflow multiply.
inline bool fixed_mult(__int128 a, __int128 b, __int128* out) {
  using u128 = unsigned __int128;
  u128 ma = a < 0 ? 0 - static_cast<u128>(a) : static_cast<u128>(a);
  u128 mb = b < 0 ? 0 - static_cast<u128>(b) : static_cast<u128>(b);
  constexpr u128 limit = ~u128(0) >> 1;  // 2^127 - 1
  if ((ma >> 64) == 0 && (mb >> 64) == 0) {
    if (ma * mb > limit) return false;  // below 2^128: computed exactly
  } else if (ma != 0 && mb > limit / ma) {
    return false;
  }
  u128 m = ma * mb;
  *out = (a < 0) != (b < 0) ? -static_cast<__int128>(m) : static_cast<__int128>(m);
  return true;
}

// floor(a / b).
template <class T>
bool fixed_over(T a, T b, T* out) {
  if (b == 0) return false;  // Z, from the general path
  T q = a / b;
  if (a % b != 0 && (a < 0) != (b < 0)) --q;
  *out = q;
  return true;
}

// |a| mod |b| when the signs agree (zero counting as non-negative), |b|
// minus it otherwise.
template <class T, class U>
bool fixed_cent_as(T a, T b, T* out) {
  if (b == 0) return false;  // Z, from the general path
  U ma = a < 0 ? 0 - static_cast<U>(a) : static_cast<U>(a);
  U mb = b < 0 ? 0 - static_cast<U>(b) : static_cast<U>(b);
  U r = ma % mb;
  if ((a < 0) != (b < 0) && r != 0) r = mb - r;
  *out = static_cast<T>(r);
  return true;
}

inline bool fixed_cent(int64_t a, int64_t b, int64_t* out) { return fixed_cent_as<int64_t, uint64_t>(a, b, out); }
inline bool fixed_cent(__int128 a, __int128 b, __int128* out) {
  return fixed_cent_as<__int128, unsigned __int128>(a, b, out);
}
