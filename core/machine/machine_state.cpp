// The machine layer's state: its one instance, its reset and the poll's
// slow paths (see machine_state.h).
#include "core/machine/machine_state.h"

#include "core/terms/program_state.h"
#include "support/fdout.h"

std::atomic<bool> interrupt_pending{false};
std::atomic<bool> interrupt_from_terminal{false};
constinit machine_state machine_state_global;

void machine_state_reset() {
  machine_state& m = machine_state_global;
  machine_state fresh;
  fresh.steps = m.steps;
  fresh.code = m.code;
  fresh.templates = m.templates;
  fresh.evaluations = m.evaluations;
  fresh.on_interrupt = m.on_interrupt;
  m = fresh;
}

// A reset of the program tables resets the machine.  Registered while the
// process starts.  The compiler registers its own reset, which frees the
// code compiled from the tables' definitions.
namespace {
const bool machine_reset_registered = [] {
  program_reset_hook_add(machine_state_reset);
  return true;
}();
}  // namespace

void eval_take_interrupt() {
  if (interrupt_procedure p = machine_state_global.on_interrupt) p();
}

namespace {

// Trace records are held: the next `polls` polls come to the slow path,
// which looks at them; the rest of the budget is parked meanwhile.
void records_held(int32_t polls) {
  machine_state& m = machine_state_global;
  m.records_due = true;
  uint64_t now = static_cast<uint64_t>(polls);
  if (m.polls_left > now) {
    m.polls_parked += m.polls_left - now;
    m.polls_left = now;
  }
}

const bool records_hook_installed = [] {
  bug_note_wake = records_held;
  return true;
}();

}  // namespace

bool eval_budget_renewed() {
  machine_state& m = machine_state_global;
  if (m.records_due) {
    // The budget comes back whole, and the records are looked at (which
    // may park it again).
    m.records_due = false;
    m.polls_left = m.polls_parked;
    m.polls_parked = 0;
    bug_note_poll_clock();
    if (m.polls_left != 0) return true;
  }
  if (!m.renewal) return false;
  m.polls_left = m.renewal();
  if (m.polls_left == 0) m.renewal = nullptr;  // spent for good
  return m.polls_left != 0;
}
