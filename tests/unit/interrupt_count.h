// Test helper: a term evaluated with one interrupt pending, and how many
// times the machine ran the interrupt procedure for it.
#pragma once
#include <string>

#include "core/machine/machine.h"
#include "core/machine/machine_state.h"
#include "term_text.h"

inline int interrupts_seen = 0;
inline void note_interrupt() {
  ++interrupts_seen;
  interrupt_pending.store(false);
}

// Evaluates text with an interrupt pending and a procedure that only counts
// it: the result's text, and in *taken the interrupts the machine took.
inline std::string eval_with_one_interrupt(const std::string& text, int* taken) {
  set_interrupt_procedure(note_interrupt);
  interrupt_pending.store(true);
  interrupts_seen = 0;
  std::string r = term_text(eval(term_of(text)));
  set_interrupt_procedure(nullptr);
  *taken = interrupts_seen;
  return r;
}
