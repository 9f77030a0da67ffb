// The integer cores of the arithmetic operators.  Each takes two hints,
// consumes them and returns a new numeral leaf holding a canonical integer
// text, or the leaf "Z" for a zero divisor.  An operand that is not a hint
// is a failed check; the built-ins test kinds first.
#pragma once
#include "core/terms/cell.h"

value hint_plus(value a, value b);
value hint_dash(value a, value b);
// Exactly one allocation: the result leaf, already annotated as a numeral
// (arity 1, not pending).
value hint_mult(value a, value b);
// floor(a / b).
value hint_over(value a, value b);
// Never negative: |a| mod |b| for equal signs, |b| minus it (0 for 0)
// otherwise.
value hint_cent(value a, value b);
// "0" for a negative exponent, "1" for a zero one.
value hint_powa(value a, value b);
