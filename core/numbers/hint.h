// Integers of any size (the value kind hint): kind tests, sign, order,
// negation, magnitude and the conversions to and from machine integers,
// doubles, numbs and bit strings.
//
// A hint is a numeral leaf of an integer ("0", "17", "05" for -5), the leaf
// K (the empty list, read as zero), or an integer bit list ((J K) rest).
// Every operation consumes its value arguments.
//
// A bit list that is malformed below its first cell, or a leaf starting with
// a digit that is not all digits, reads as zero here (see value_bits); such
// values never reach an assertion.  Built-ins should refuse them beforehand
// with value_is_number_list.
#pragma once
#include <cstdint>

#include "core/numbers/natural.h"
#include "core/terms/cell.h"
#include "support/str.h"

bool value_is_hint(const value& v);
void value_expect_hint(const value& v);
bool value_is_natural(const value& v);
void value_expect_natural(const value& v);
bool hint_is_zero(const value& v);
bool hint_is_nonneg(const value& v);
bool hint_is_odd(const value& v);
int64_t hint_list_length(const value& v);
bool hint_gteq(const value& a, const value& b);
bool hint_less(const value& a, const value& b);
value hint_negate(value v);
value hint_from_i64(int64_t n);
value hint_from_u64(uint64_t n);
// |v| mod 2^64.  Values that are not bit lists at all give 0.
uint64_t hint_to_u64(const value& v);
// v mod 2^64 as a signed number.
int64_t hint_to_i64(const value& v);
int64_t value_to_i64(const value& v);
value hint_to_real(value v);
// K gives "00", like zero.
value hint_to_numb(value v);

// The canonical integer text of a hint (K and malformed values give "0").
str hint_text(const value& v);

// ---- integers in binary ----------------------------------------------------------
//
// Integer numeral leaves keep their value beside their text (the numeral
// word of core/terms/cell.h): a small integer in binary, a long one's
// base-10^9 limbs once they have been read.  Arithmetic reads operands and
// makes results through these two functions, so a number is parsed from its
// text at most once and a result's limbs are kept for the next operation.

// The magnitude of a hint as limbs (least significant first, no zero limb on
// top).  A numeral leaf answers from its word or its cached limbs (a long
// numeral parses its text on the first call and keeps the limbs); other
// hints are read from their text into `scratch`.  The reference is valid
// while v and scratch live and v is not written into.
const dnat& hint_magnitude(const value& v, dnat& scratch);
// A new integer numeral leaf of the signed magnitude (zero is "0" whatever
// the sign): its text written from the limbs, the limbs kept for a long one,
// and annotated as a numeral (arity 1), as the annotator would.
value hint_from_magnitude(bool negative, dnat m);

// ---- integers of up to 38 digits in 128 bits ------------------------------------
//
// Sums, products and quotients just past the small integers (a product of
// two of them, the next step's sum or remainder) are computed in 128 bits
// rather than in limbs.

// The value of an integer numeral leaf of at most 38 magnitude digits (read
// from its word, its cached limbs or its text); false for any other value.
bool hint_wide_of(const cell* c, __int128* v);
// The numeral leaf of v (|v| < 2^127), annotated as a numeral (arity 1),
// written at once.
value hint_from_i128(__int128 v);
