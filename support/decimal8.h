// Decimal digits eight at a time: eight digit bytes read as one number and
// a number below 10^8 written as eight digit bytes, each with a few
// multiplications on one 64-bit word (the bytes in memory order on a
// little-endian machine), and machine integers written with them.
#pragma once
#include <cstdint>
#include <cstring>

// Eight digit bytes, most significant first, as their value; false when a
// byte is no digit.  The digits are combined in pairs, fours and the eight
// by three multiplications on the word.
inline bool decimal8_value(const unsigned char* p, uint32_t* out) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  uint64_t x = w ^ 0x3030303030303030ull;
  if ((x | (x + 0x7676767676767676ull)) & 0x8080808080808080ull) return false;
  x = (x * 2561) >> 8;                                      // 10 * 256 + 1
  x = ((x & 0x00ff00ff00ff00ffull) * 6553601) >> 16;        // 100 * 65536 + 1
  x = ((x & 0x0000ffff0000ffffull) * 42949672960001ull) >> 32;  // 10000 * 2^32 + 1
  *out = static_cast<uint32_t>(x);
  return true;
}

// A number below 10^8 as eight digit bytes in one word, most significant
// first: the value is split into halves of four digits, pairs and single
// digits, each step dividing all lanes at once by a multiplication with a
// scaled reciprocal (exact for the lanes' ranges).
inline uint64_t decimal8_text(uint32_t v) {
  uint64_t x = v;
  uint64_t hi = (x * 109951163) >> 40;  // x / 10^4
  uint64_t t = hi | ((x - hi * 10000) << 32);
  uint64_t h2 = ((t * 10486) >> 20) & 0x0000007f0000007full;  // lanes / 100
  t = h2 | ((t - h2 * 100) << 16);
  uint64_t h1 = ((t * 103) >> 10) & 0x000f000f000f000full;  // lanes / 10
  t = h1 | ((t - h1 * 10) << 8);
  return t + 0x3030303030303030ull;
}

// The leading zero digits of a word of decimal8_text: 7 for the word of 0,
// whose last digit stays.
inline int decimal8_leading_zeros(uint64_t w) {
  uint64_t x = w ^ 0x3030303030303030ull;
  return x ? __builtin_ctzll(x) / 8 : 7;
}

// Writes the decimal digits of m ending just before `end`, padded with zeros
// to `width` digits (at most 20); returns the place of the first digit.
// Whole groups of eight are written: up to seven zero bytes land before
// that place, so the room before `end` must be 24 bytes.
inline char* decimal_u64_write(char* end, uint64_t m, int width) {
  char* p = end;
  for (;;) {
    uint64_t w = decimal8_text(static_cast<uint32_t>(m % 100000000u));
    m /= 100000000u;
    p -= 8;
    std::memcpy(p, &w, 8);
    int wanted = width - static_cast<int>(end - p - 8);
    if (m == 0 && wanted <= 8) {
      // The top group: its leading zero bytes dropped, down to the width.
      int zeros = decimal8_leading_zeros(w);
      if (8 - zeros < wanted) zeros = 8 - wanted;
      return p + zeros;
    }
  }
}

// The same for m below 2^127 and no padding, at least 48 bytes of room:
// the quotient by 10^19 then fits 64 bits, so one 128-bit division serves.
inline char* decimal_u128_write(char* end, unsigned __int128 m) {
  constexpr uint64_t ten19 = 10000000000000000000u;
  char* p = end;
  if (m >= ten19) {
    p = decimal_u64_write(p, static_cast<uint64_t>(m % ten19), 19);
    m /= ten19;
  }
  return decimal_u64_write(p, static_cast<uint64_t>(m), 1);
}
