// Decimal magnitudes and the signed layer over canonical integer texts.
//
// A `decrev` is a str of decimal digits, least significant first; bytes past
// the end read as 0, so high zeros (trailing "0" bytes) do not change the
// value and the empty str is zero.  Each operation keeps exactly the high
// zeros that digit-by-digit schoolbook arithmetic would leave (the lengths
// are part of the results); the arithmetic itself runs on base-10^9 limbs.
//
// A canonical integer text is the numeral of an integer, most significant
// digit first: "0" for zero, else the digits without leading zero, with one
// "0" in front for a negative ("05" is -5).
//
// Every operation consumes its str arguments.  Bytes other than digits in a
// decrev or text read as a fixed meaningless digit (see dec_digit).
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/numbers/natural.h"
#include "support/str.h"

// ---- magnitudes (decrev) ---------------------------------------------------------

str dec_reverse(str text);
str dec_unreverse(str d);
bool dec_is_zero(str d);
bool dec_is_one(str d);
str dec_pow(str base, str exponent);

// ---- signed layer ----------------------------------------------------------------

bool dec_is_canonical(str t);
void dec_expect_canonical(str t);
bool dec_is_nonneg(str t);
str dec_negate(str t);

// ---- helpers shared with the integer files --------------------------------------

// The magnitude of a canonical integer text (all leading "0" bytes dropped).
dnat dnat_of_text_magnitude(const str& t);
// The canonical integer text of a signed magnitude ("0" for zero).
str text_of_signed(bool nonneg, const dnat& m);
// Magnitude text (most significant first, no leading zeros; "0" for zero).
str text_of_dnat(const dnat& m);
