// Comparisons between any two values: the cores of the built-ins diff,
// same, gteq and less.
//
// Values are first ordered by kind, in the order of the kind letters
//   a (post) < c (cray) < e (void) < i (hint) < o (numb) < r (real) < u (zits)
// and only values of one kind are compared by content:
//
//   void   the term order (core/terms/order.h)
//   post   payloads in byte-text order (unsigned bytes, a prefix first)
//   cray   elementwise, lexicographically, a proper prefix first
//   hint   equal when the numeral texts are; ordered by value
//   numb   equal when the numeral texts are; ordered by value
//   real   IEEE: +0.0 equals -0.0, NaN equals nothing and is neither
//          greater, equal nor less than anything
//   zits   flattened texts in byte-text order
//
// Equality of numbers thus compares texts: an integer and a numb of one
// value are different (and the integer is the smaller, i before o).  diff
// and same answer "H" and "K" at once for the very same cell; gteq and less
// have no such shortcut (a NaN is not >= itself), but inside arrays a pair
// of elements that are one cell is always skipped as equal.
//
// Each operation consumes a and b and stores a new leaf "K" (true) or "H"
// (false) in `out`.  Arrays nested to any depth are compared with an
// explicit stack.
#pragma once
#include "core/terms/cell.h"

void value_diff(value& out, value a, value b);
void value_same(value& out, value a, value b);
void value_gteq(value& out, value a, value b);
void value_less(value& out, value a, value b);

