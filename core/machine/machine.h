// The reduction machine: evaluates a closed term to a final value.
//
// The state is the term under evaluation and a continuation of frames kept
// on the heap (core/machine/continuation.h), so the depth of an evaluation
// costs no native stack.  Saturated applications go to the reducer
// (core/machine/reduce.h), or, when their head is a global or a closed lambda
// with compiled code, to the register machine (core/machine/vm.h), which
// pushes its activations on the same continuation.
#pragma once
#include <cstdint>

#include "core/machine/machine_state.h"
#include "core/terms/cell.h"

// Installs the procedure run when an interrupt is pending (the driver does).
void set_interrupt_procedure(interrupt_procedure p);

// Gives evaluations `polls` more polls before their budget is spent.  When
// they are used up, `renew` (when given) may grant more: it returns the
// number of further polls, 0 when the budget is spent (a time limit, say).
// eval_budget_clear takes the budget away.
void eval_set_budget(uint64_t polls, budget_renewal renew = nullptr);
void eval_budget_clear();
bool eval_budget_spent();
// The polls left before the budget is spent (UINT64_MAX without a budget).
inline uint64_t eval_polls_left() { return machine_state_global.polls_left + machine_state_global.polls_parked; }

value eval(value term);
// Definitions were replaced in place while evaluations may be running (the
// merge of run-time loading): the caches of entries look again, and code
// compiled so far, which may have taken in the old bodies, is never entered
// anew (activations that run it finish it).
void eval_definitions_replaced();
// Number of steps taken by all evaluations so far (for measurements).
uint64_t eval_steps_taken();
