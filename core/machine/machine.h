// The reduction machine: evaluates a closed term to a final value.
//
// The state is the term under evaluation and a continuation of frames kept
// on the heap (core/machine/continuation.h), so the depth of an evaluation
// costs no native stack.  Saturated applications go to the reducer
// (core/machine/reduce.h), or, when their head is a global or a closed lambda
// with compiled code, to the register machine (core/machine/vm.h), which
// pushes its activations on the same continuation.
#pragma once
#include <atomic>
#include <cstdint>

#include "core/terms/cell.h"

// Set by the interrupt signal handler; tested before every step.
extern std::atomic<bool> interrupt_pending;
// The procedure run on the interpreter's own flow when an interrupt is
// pending; it does not return.  Installed by the driver.
using interrupt_procedure = void (*)();
void set_interrupt_procedure(interrupt_procedure p);

// The poll that a machine makes before every step (and any other machine
// at its calls and backward jumps): runs the interrupt procedure when an
// interrupt is pending, and answers true once the step budget is spent.
// The evaluation then ends at once with the leaf Z, and so does every
// evaluation around it, at its next poll.  There is no budget unless one
// is set (tests and fuzzing set one to bound programs that may not end).
extern uint64_t eval_polls_left;
void eval_take_interrupt();
bool eval_budget_renewed();
inline bool eval_poll() {
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  if (eval_polls_left == 0 && !eval_budget_renewed()) return true;
  --eval_polls_left;
  return false;
}
// Gives evaluations `polls` more polls before their budget is spent.  When
// they are used up, `renew` (when given) may grant more: it returns the
// number of further polls, 0 when the budget is spent (a time limit, say).
// eval_budget_clear takes the budget away.
using budget_renewal = uint64_t (*)();
void eval_set_budget(uint64_t polls, budget_renewal renew = nullptr);
void eval_budget_clear();
bool eval_budget_spent();

value eval(value term);
// Number of steps taken by all evaluations so far (for measurements).
uint64_t eval_steps_taken();
