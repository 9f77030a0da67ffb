// The machine layer's mutable state in one structure with one reset: the
// step budget and the poll counter, the steps taken, the tables of compiled
// code and lambda templates and the generation they were compiled for, the
// answer kept for the prelude's T, and the interrupt procedure.
//
// The reset runs from program_state_reset (core/terms/program_state.h), as a
// reset hook that machine_state.cpp (which defines all of this) registers,
// beside the compiler's, which frees the compiled code: a new program finds
// the machine as a fresh process would.  Both machines poll here before their steps.  The register
// machine, the call protocol and the compiler include this header, not
// machine.h: the term machine includes theirs.
//
// What the layers above hand over once at start-up (the built-ins'
// operators for the register machine, the switch vm_set_enabled) stays
// with the register machine (vm.h): no program changes it.
#pragma once
#include <atomic>
#include <cstdint>

// Set by the interrupt signal handler; tested before every step.  It is not
// part of the structure below: a signal handler writes it, and a reset must
// not lose an interrupt that arrived while a program was loading.
extern std::atomic<bool> interrupt_pending;
// Set by the handler with interrupt_pending: whether the kernel sent the
// interrupt for a terminal, to the terminal's foreground process group (a
// terminal's Ctrl-C), rather than a process to this one.  The group holds
// the commands that `system` runs, so they had it too.
extern std::atomic<bool> interrupt_from_terminal;

// The procedure run on the interpreter's own flow when an interrupt is
// pending; it does not return.  Installed by the driver.
using interrupt_procedure = void (*)();
// Grants further polls once the budget is spent: their number, 0 when the
// budget is spent for good.
using budget_renewal = uint64_t (*)();

struct cell;
struct value;
struct code_table;      // the compiler's (compile.cpp)
struct template_table;  // the lambda templates' (lambda_template.cpp)

struct machine_state {
  // ---- cleared by machine_state_reset ----
  // The polls left before the step budget is spent; there is no budget
  // while it is UINT64_MAX.  Counted down at every poll of either machine.
  uint64_t polls_left = UINT64_MAX;
  budget_renewal renewal = nullptr;
  // While trace records are held, polls_left counts down to the next look
  // at them (support/fdout.h: bug_note_wake), and the rest of the budget
  // waits here until then.
  uint64_t polls_parked = 0;
  bool records_due = false;
  // The generation of the tables that the compiled code was made for.
  uint64_t compiled_for = 0;
  // Whether the definition of the prelude's T is the prelude's own, as last
  // found: for the tables' generation, and for the body it was found in (a
  // definition may change without a new generation, as a memo does).
  struct thrush_entry {
    uint64_t gen = 0;
    const value* def = nullptr;
    const cell* body = nullptr;
    bool plain = true;
  } thrush;
  // ---- kept by machine_state_reset ----
  // The steps taken by all evaluations of the process (a measurement that
  // spans programs).
  uint64_t steps = 0;
  // The compiled code, made on first use.  The reset frees every function
  // in it and keeps the emptied table.
  code_table* code = nullptr;
  // The lambda templates, made on first use; emptied with the code.
  template_table* templates = nullptr;
  // Evaluations in progress: the outermost one lets the register machine
  // drop code compiled for tables that are gone.  Scopes count it up and
  // down; the reset that ends a process after an interrupt may run inside
  // one.
  int evaluations = 0;
  interrupt_procedure on_interrupt = nullptr;
};

// The one instance: a plain global, so that its fields cost what separate
// globals would on the machines' paths.
extern constinit machine_state machine_state_global;

// Forgets what programs left in the machine: clears the budget and the
// cached answers (the compiler's own reset hook frees the compiled code).
void machine_state_reset();

// The poll that a machine makes before every step (and any other machine
// at its calls and backward jumps): runs the interrupt procedure when an
// interrupt is pending, and answers true once the step budget is spent.
// The count of the budget also brings the look at the trace records held
// back (support/fdout.h) within a few hundred polls, on the slow path.
// The evaluation then ends at once with the leaf Z, and so does every
// evaluation around it, at its next poll.  There is no budget unless one
// is set (tests and fuzzing set one to bound programs that may not end).
void eval_take_interrupt();
bool eval_budget_renewed();
inline bool eval_poll() {
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  if (machine_state_global.polls_left == 0 && !eval_budget_renewed()) return true;
  --machine_state_global.polls_left;
  return false;
}
