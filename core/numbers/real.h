// Reals: IEEE binary64 values kept bit for bit in a leaf " " + 8 bytes
// (little-endian), their two text forms, the exact conversions between numb
// and real, the 64-bit word term of a real, and the number test of an
// explicit bit list.
//
// Every operation consumes its value arguments.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "support/str.h"

value real_from_double(double x);
void value_expect_real(const value& v);
// The stored double of a real leaf (checked with value_expect_real).
double real_value(const value& v);
// "%+1.16e" with the exponent widened to four digits.
str double_text(double x);
// The bracket-data leaf "[" "%e" "]".
value real_to_zits(value v);
// The numb truncated toward zero; the NaN 0x7FF9000000000000 out of range.
value numb_to_real(value v);
// The exact value; zeros, infinities and NaNs give numb zero "00".
value real_to_numb(value v);
// The vword term of the 64 bits: V pairs over K (1) and H (0) leaves, bit 0
// leftmost, sharing one K, one H and one V leaf.
value real_to_word(value v);
