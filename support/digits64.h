// The base-64 digit alphabet of byte-string lengths and message positions.
#pragma once
#include <cstdint>

#include "support/check.h"

extern const char digits64[65];
// The value 0..63 of each digit byte, -1 for any other byte.
struct digit64_table {
  signed char v[256];
};
extern const digit64_table digit64_values;
// Value 0..63 of a digit; any other byte is a failed check.  Inline: a
// byte string's length is read from its digits at every use.
inline int digit64_value(unsigned char c) {
  int v = digit64_values.v[c];
  CHECK_B(v >= 0);
  return v;
}
