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

#include "core/machine/continuation.h"
#include "core/reader/builtin_map.h"
#include "core/terms/cell.h"
#include "core/terms/kinds.h"
#include "support/str.h"

struct builtin;
struct cellmap_node;

// A global that compiled code names: found again by name whenever the
// definitions table may have changed.
struct vm_global {
  str name;
  value leaf;                              // the name leaf, for terms built for the machine
  mutable cellmap_node* node = nullptr;    // valid while gen is current
  mutable const vm_code* code = nullptr;   // its compiled code, once resolved
  mutable bool resolved = false;
  mutable uint64_t gen = 0;
};

// A built-in that compiled code calls: its row and the name leaf that heads
// the applications made for its handler.
struct vm_builtin {
  const builtin* row;
  value leaf;
  int which;  // a fast operation (vm_fast_*), or -1
};

// A template: a term of the definition whose free letters are put in from
// registers, as substitution would.  `regs` holds, per letter used, the
// letter, the register and whether this use is the register's last.
struct vm_template {
  value term;
  std::vector<int32_t> regs;  // (letter << 16) | (move << 15) | register
};

// What a call of a value found last at one instruction: the lambda or
// definition that the value's head leads to, and its code (null when it has
// none).  The compiled tables hold every key, so an equal pointer is the
// same cell.
struct vm_site {
  const cell* key = nullptr;
  const vm_code* code = nullptr;
  const builtin* row = nullptr;  // a built-in at the head instead
  int which = -1;                // its fast operation, if any
};

// One compiled function.
struct vm_code {
  value def;                // the term compiled (held, so its cell stays unique)
  int32_t nparams = 0;
  int32_t nregs = 0;
  std::vector<int32_t> ops;
  std::vector<value> consts;
  std::vector<int64_t> const_ints;  // per constant: its value when a small integer, else numeral_no_small
  std::vector<vm_global> globals;
  std::vector<vm_builtin> builtins;
  std::vector<vm_template> templates;
  mutable std::vector<vm_site> sites;  // one per call of a value
};

// The fast operations on two small integers, in the order of their names
// ("plus", "dash", "mult", "over", "cent", "less", "gteq", "same", "diff").
// Then "cork", whose handler's work the machine can ask for without making
// the application.
enum vm_fast : int { vm_fast_plus, vm_fast_dash, vm_fast_mult, vm_fast_over, vm_fast_cent,
                     vm_fast_less, vm_fast_gteq, vm_fast_same, vm_fast_diff, vm_fast_cork, vm_fast_count };
bool vm_fast_is_comparison(int which);
// One of the operators or comparisons, which take two arguments.
bool vm_fast_is_binary(int which);
// The fast operation of a built-in's name, or -1.
int vm_fast_of(const str& name);
// The built-ins' own computation of an arithmetic operator on two integers
// below 10^18 in magnitude: true with the integer the built-in answers,
// false when only its general path knows.  The built-ins' library hands
// these over at start-up (in vm_fast order, plus to cent); without them
// every operator goes through its handler.
using vm_small_op = bool (*)(int64_t a, int64_t b, int64_t* out);
void vm_provide_small_ops(const vm_small_op* ops);
// What cork answers for the value x of kind k, the position i and the new
// element v, changing x itself when in_place; handed over with the others,
// with cork's handler, for which it stands in (a registry row given another
// handler is called as it is).
using vm_cork_op = value (*)(const value& x, kind k, int64_t i, const value& v, bool in_place);
void vm_provide_cork(handler fn, vm_cork_op op);
// What an arithmetic operator (vm_fast plus to cent) answers for any two
// operands: its handler's work without the application, which the machine
// asks for in place of calling the handler (none of them looks at how its
// operands are shared).  Handed over with the operators' handlers (in the
// same order), for which it stands in: a row given another handler is
// called as it is.
using vm_arith_op = value (*)(int which, value a, value b);
void vm_provide_arith(const handler* fns, vm_arith_op op);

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

// Forgets every compiled function (when the tables are reset for a new
// program).
void vm_forget_code();
// An evaluation starts while no other runs: code compiled for definitions
// that the tables no longer hold (they changed since it was compiled) is
// dropped, as nothing can be running it.
void vm_outermost_evaluation();
