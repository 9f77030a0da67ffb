// Run-time loading: program text that a running program hands to the
// built-ins `load` and `road` is checked, linked against the definitions
// that exist, merged into them and evaluated.
//
// The pipeline works on a private table of the text's definitions and adds
// them to the global definitions only when every check has passed, so a
// text that fails leaves nothing of itself in the tables.  Its own names
// never replace a name that was defined when the call began; one that a
// load inside its back-quotes defined meanwhile, with as many parameters,
// is replaced.
#pragma once
#include <cstddef>

#include "core/terms/cell.h"
#include "support/report.h"
#include "support/str.h"

struct load_outcome {
  // False when the argument is of a kind that holds no text (a real, a
  // numb, a void value, a null address); nothing was loaded.
  bool has_text = false;
  // The first failure; type "check" when the text loaded.  Its way holds
  // the start of the text (or "yes" for a bracket mismatch).
  report failure = report_make();
  // The value of the text's main expression when it loaded.
  value result;
};

// The text an argument stands for: a byte string's payload, the
// NUL-terminated bytes at an integer address, bracket data's text without
// the outer brackets, or the empty text for an array.  False for every other
// kind, and for an address in the never-mapped first page (null among them).
bool load_argument_text(const value& argument, str& out);

// Runs the whole pipeline on the argument (consumed).  With `walk` (the
// built-in `road`) the names that the main expression needs are followed
// first, so that an undefined one is reported with the name that uses it.
load_outcome load_text(value argument, bool walk);

// The most that one level of loading takes of the native stack, besides
// the loads that run inside it: its passes over terms use explicit stacks,
// and the one that recurses, the compiler, stops at a fixed depth; this
// leaves room for that with the sanitizer build's larger frames.  Loads
// nest as deep as memory lets (support/native_stack.h).
constexpr size_t load_stack_room = size_t(4) << 20;
