// Dyadic fractions and the exact number kind numb.
//
// A `dyadic` is a str read as raw bits, least significant first.  Raw bit 0
// is the sign (1 = not negative); raw bit 2p + 1 carries the weight 2^p
// (p >= 0) and raw bit -2p the weight 2^p (p < 0), so integer and fraction
// bits interleave and both grow from the same end: raw bits 1, 2, 3, 4, ...
// weigh 2^0, 2^-1, 2^1, 2^-2, ...  Zero is "\x01"; every operation returns it
// for a zero result.  Trailing zero bytes carry no meaning.  A magnitude is a
// dyadic with sign bit 1.  A numb's bit list N (its bitstr) is twice its
// dyadic.
//
// Operations consume their str and value arguments.  They compute on the
// de-interleaved form: a natural m and a count f of fraction bits, value
// m * 2^-f, with the base-2^64 limb engine.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/numbers/natural.h"
#include "support/str.h"

// ---- kernel ----------------------------------------------------------------------

bool dy_is_zero(str d);
// The remainder of a by b (b not zero); when same_sign is false, b minus it
// (zero stays zero).
str dy_mod_mag(bool same_sign, str a, str b);
str dy_neg(str d);
// a + b; first appends the trace record "jjaa" + the two sign bits + "\n".
str dy_add(str a, str b);
str dy_mul(str a, str b);
// Never negative: |a| mod |b| for equal signs, |b| minus it otherwise.
str dy_mod(str a, str b);
value dy_to_numb(str d);

// ---- numbs -----------------------------------------------------------------------

// A leaf starting "00", or ((J H) rest).  Only the first cell is examined; a
// list malformed further down reads as numb zero.
bool value_is_numb(const value& v);
void value_expect_numb(const value& v);
str numb_to_dyadic(const value& v);
bool numb_compare(const value& a, const value& b);
value numb_cent(value a, value b);
value numb_dash(value a, value b);
value numb_mult(value a, value b);
// a + b, or a - b when negate_b, for two numb numeral leaves whose dyadics
// are below 2^64, computed in machine words: the numeral leaf and the trace
// line that dy_add gives and writes.  False, with nothing written, for any
// other operands.
bool numb_small_sum(const cell* a, const cell* b, bool negate_b, value* out);

// ---- the de-interleaved form, shared with the integer and real files ------------

struct dy_fixed {
  bool nonneg;
  nat m;      // magnitude * 2^f
  int64_t f;  // fraction bits
};
// Sign from raw bit 0 and the weights of a dyadic; m is odd unless f is 0.
dy_fixed dy_unpack(const str& d);
// The dyadic of a fixed value, "\x01" for zero.
str dy_pack_fixed(dy_fixed x);
