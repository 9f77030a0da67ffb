// The register machine: runs the compiled code of global definitions and
// closed lambdas (core/machine/compile.h) inside the term machine's loop.
//
// A compiled function does what substitution and the term machine would do
// with a saturated call of its definition, in the same order and with the
// same results: its parameters are registers holding the final arguments,
// calls to known globals push an activation on the shared continuation
// (tail calls reuse it), built-in calls go through the same handlers (small
// integers take fast paths that give the handlers' results), and whatever
// the compiler could not prove is built as the very term that substitution
// would have built and handed to the term machine, which evaluates it and
// gives the value back.  A register is released at its last use on every
// path, so the reference counts that built-ins see are the ones the term
// machine gives them.
#pragma once
#include <cstdint>
#include <vector>

#include "core/machine/code.h"
#include "core/machine/continuation.h"
#include "core/terms/builtin_map.h"
#include "core/terms/cell.h"
#include "core/terms/kinds.h"
#include "support/str.h"

// The built-ins' own computation of an arithmetic operator on two small
// integers (core/terms/cell.h): true with the integer the built-in answers,
// false when only its general path knows.  The built-ins' library hands
// these over at start-up (in vm_fast order, plus to cent); without them
// every operator goes through its handler.
using vm_small_op = bool (*)(int64_t a, int64_t b, int64_t* out);
// With them, which plain integer operation each is (vm_int_op, code.h), so
// that the machine computes it without a call (the function is asked only
// when the exact result does not fit).
void vm_provide_small_ops(const vm_small_op* ops, const vm_int_op* plain);
// The comparisons' own answers on two small integers (vm_fast order, less to
// diff), handed over the same way as a table rather than as functions, so
// that the machine finds the answer without a call: per comparison, bit 0 is
// its answer when the first integer is the smaller, bit 1 when they are
// equal, bit 2 when the first is the greater (vm_order_*).  Without them
// every comparison goes through its handler.
constexpr int vm_order_less = 0, vm_order_equal = 1, vm_order_greater = 2;
void vm_provide_comparisons(const unsigned char* answers);
// What cork answers for the value x of kind k, the position i and the new
// element v, changing x itself when in_place; handed over with the others,
// with cork's handler, for which it stands in (a registry row given another
// handler is called as it is).
using vm_cork_op = value (*)(const value& x, kind k, int64_t i, const value& v, bool in_place);
void vm_provide_cork(handler fn, vm_cork_op op);
// What an arithmetic operator (vm_fast plus to cent) answers for any two
// operands: its handler's work without the application, which the machine
// asks for in place of calling the handler.  The operands are handed over,
// a register's at its last use, so that a first operand that nothing else
// holds shows a count of direct_holders (core/machine/call.h), as cork's
// does: plus appends to such a byte string in place.  Handed over with the
// operators' handlers (in the same order), for which it stands in: a row
// given another handler is called as it is.
using vm_arith_op = value (*)(int which, value a, value b);
void vm_provide_arith(const handler* fns, vm_arith_op op);

// What an arithmetic operator (vm_fast plus to cent) answers for two
// reals, or a real and a small integer (which the built-ins promote to its
// nearest double): the real of this function's result.  Handed over with
// the operators' handlers (vm_provide_arith), for which it stands in on
// such operands.
using vm_real_op = double (*)(double a, double b);
void vm_provide_real_ops(const vm_real_op* ops);

// Whether definitions are compiled (on unless the environment variable
// VORN_COMPILE is "0" or "off"); tests switch it directly.
bool vm_enabled();
void vm_set_enabled(bool on);

// The term machine hands a saturated application x whose head names a
// global with compiled code to the register machine.  True when it did: x
// and k then hold the machine's next state (a term to evaluate, or a final
// value for the frames below).  False (x untouched) when the head has no
// code.
bool vm_try_enter(continuation& k, value& x);
// The term machine has evaluated, to the final value x, a term that the code
// frame on top of k waits for: the register machine goes on.  x and k then
// hold the machine's next state.
void vm_resume(continuation& k, value& x);
