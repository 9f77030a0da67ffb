// The dispatch and the number promotion that the six arithmetic operators
// (plus, dash, mult, over, cent, powa) share.
//
// Each operator is one row of an `arith_op` table: its own pairs of kinds
// (sequences, arrays, the numb power) and its computation for two hints, two
// numbs and two reals.  `arith_apply` first computes two small integers on
// 64 bits, then two integers of up to 38 digits on 128 bits, where the
// exact result fits (no pair of two hints is any operator's own); after
// that it runs the common order of tests:
//
//   1. a void operand gives Z;
//   2. the operator's own pairs (first its extension of a left operand that
//      nothing else holds);
//   3. two operands of one number kind: that kind's computation (plus and
//      dash compute two numbs that machine words hold in those words, first
//      of all); two of one sequence kind that step 2 left: Z;
//   4. a post, zits or cray beside anything step 2 left: Z;
//   5. a real beside a number, or (for over and powa) a hint beside a numb:
//      both become reals;
//   6. a hint beside a numb: the hint becomes a numb.
//
// Operands of a number kind are checked before they are read as numbers: a
// bit list that a program built badly (((J K) junk)) gives Z.  Bit lists
// that pass are read as their numeral leaves, so every computation below
// sees numeral leaves.  Before any of it the cost of the whole request
// (reading lists, promoting a hint, the operator's computation) is
// estimated, and a request past the limits of core/numbers/limits.h gives
// Z at once.
#pragma once
#include <cstdint>

#include "builtins/frame.h"
#include "core/numbers/limits.h"
#include "core/terms/cell.h"
#include "support/str.h"

struct arith_op {
  // The operator's own pairs, tried right after the void test; an empty
  // value means the pair is not one of them.  The operands are as the
  // program gave them (not checked or normalised).
  value (*own)(const value& a, kind ka, const value& b, kind kb);
  // Two small integers (in [-(2^63-1), 2^63-1], core/terms/cell.h): true
  // with the integer result; false when it does not fit in 64 bits or is no
  // integer (a zero divisor), and the wide or the general path then runs.
  bool (*small)(int64_t a, int64_t b, int64_t* out);
  // The same on two integers of at most 38 digits, in 128 bits; null when
  // only the general path computes the operator.
  bool (*wide)(__int128 a, __int128 b, __int128* out);
  // Two hints / two numbs as numeral leaves.  A null numb entry makes two
  // numbs give Z.
  value (*hint)(value a, value b);
  value (*numb)(value a, value b);
  double (*real)(double a, double b);
  // A hint beside a numb becomes two reals (over, powa) instead of two
  // numbs.
  bool mixed_to_real;
  // The estimated seconds of the hint or numb computation on operands of
  // a and b bits (core/numbers/limits.h); past the limit the result is Z.
  double (*cost)(kind k, double a_bits, double b_bits);
  // The operator's result on a left operand that nothing else holds, made
  // by changing that operand itself (plus appends to a byte string or a
  // bracket leaf in place, over and powa to an array); an empty value,
  // with a untouched, where the own pairs decide.
  // Null for the operators that change nothing in place.
  value (*extend)(value& a, kind ka, const value& b, kind kb);
  // Two numb numeral leaves that machine words hold (core/numbers/dyadic.h):
  // true with the result, false for any other operands; null when only
  // the general path computes the operator.
  bool (*small_numb)(const cell* a, const cell* b, value* out);
};

// Whether plus or mult may make a byte string or bracket text of `bytes`
// bytes: memory decides, below a size that no process can hold.
inline bool sequence_size_fits(int64_t bytes) { return size_fits(bytes, sequence_byte_limit); }

// The cost of plus and dash: linear for hints; numbs are converted.
double arith_linear_cost(kind k, double a_bits, double b_bits);

// The six operators.
extern const arith_op arith_plus, arith_dash, arith_mult, arith_over, arith_cent, arith_powa;

// The result of the operator on a and b, by the common order above.  When
// a_unshared, nothing holds a but this call (the in-place test of the
// writers, builtins/frame.h and core/machine/call.h), and the operator may
// change it to make its result.
value arith_apply(const arith_op& op, value a, value b, bool a_unshared);
// The handler body of an operator: fetches both arguments and stores the
// result; the first is changed in place only when value_unshared finds it
// so.
value* arith_handle(const arith_op& op, value* out, value* app);

// ---- shared by the operator files ------------------------------------------

// The numeral leaf of a machine integer, already annotated as the annotator
// would (a numeral has arity 1), so the machine need not look at it again.
value arith_small_result(int64_t v);
// Whether a sound number of kind hint or numb becomes a real within the
// limits (a list is read as a numeral, a numb converted into binary).
bool real_promotion_fits(const value& v);
// True when v, a value of kind hint or numb, is a well-formed number.
bool arith_number_ok(const value& v);
// A well-formed number as its numeral leaf (a leaf is returned as it is).
value arith_numeral_leaf(value v);
// Digits of a numeral leaf.
int64_t arith_numeral_size(const value& v);
// The count that a hint operand gives a sequence operation: its value
// modulo 2^64 as a signed number.  False for a malformed bit list.
bool arith_count(const value& v, int64_t* n);
// The double of a real, hint or numb; any other kind is an internal
// failure ("truecast").
double operand_to_real(const value& v);
// A hint as the numb of equal value; a numb unchanged.
value operand_to_numb(value v);
// The text an operand of kind k contributes to a join: a post's payload, a
// zits's text, a number's numeral, a real's double_text.  False for a
// malformed number.
bool arith_join_text(const value& v, kind k, str* out);
// The payload of a post or the text of a zits (kind::post or kind::zits).
str arith_sequence_text(const value& v, kind k);
// A new post or zits (kind::post or kind::zits) of the text.
value arith_sequence_make(kind k, str text);
// The extension of over and powa: an array that nothing else holds, with
// the other operand appended to it in place (cray_append).
value arith_append_extend(value& a, kind ka, const value& b, kind kb);
