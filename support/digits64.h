// The base-64 digit alphabet of byte-string lengths and message positions.
#pragma once
#include <cstdint>

extern const char digits64[65];
// Value 0..63 of a digit; any other byte is a failed check.
int digit64_value(unsigned char c);
