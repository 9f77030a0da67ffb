// The reduction machine: evaluates a closed term to a final value.
//
// The state is the term under evaluation and a continuation of frames kept
// on the heap, so the depth of an evaluation costs no native stack.  A frame
// says what to do with the value of the term under evaluation:
//   arg   (v a): the evaluated function part applied to its argument a
//   fun   (g v): the final function part g applied to the evaluated argument
//   bind  the body of a brace form with the evaluated value put for its
//         binder
// Saturated applications go to the reducer (core/machine/reduce.h).
#pragma once
#include <atomic>

#include "core/terms/cell.h"

// Set by the interrupt signal handler; tested before every step.
extern std::atomic<bool> interrupt_pending;
// The procedure run on the interpreter's own flow when an interrupt is
// pending; it does not return.  Installed by the driver.
using interrupt_procedure = void (*)();
void set_interrupt_procedure(interrupt_procedure p);

value eval(value term);
// Number of steps taken by all evaluations so far (for measurements).
uint64_t eval_steps_taken();
