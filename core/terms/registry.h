// The registry of the built-in functions: name -> arity and handler.
//
// The core holds the map but none of the handlers.  The built-ins come in
// families, each one table of rows (name, arity, handler) in the family's
// own file; the built-ins' library hands the list of its families over once
// at start-up (builtins_provide), and the registry is filled from those
// tables on first use, so that the core never links the built-ins.
#pragma once
#include <cstdint>

#include "core/terms/builtin_map.h"

// One built-in: the arity is stated here only.  The machine calls the
// handler with the name applied to exactly that many arguments.
struct builtin_row {
  const char* name;
  uint8_t arity;
  handler fn;
  direct_handler direct = nullptr;  // its direct form (builtin_map.h), if any
  // Whether it may write memory that the program names by address (a
  // buffer, a slot, a record it is given), which may lie in any leaf's
  // text: set by writes_by_address.
  bool writes = false;
};

// The row r of a built-in that may write memory the program names by
// address, whatever address it is given.
constexpr builtin_row writes_by_address(builtin_row r) {
  r.writes = true;
  return r;
}

// The families: a null-terminated list of tables, each ending in a row
// whose name is null, and the null-terminated list of those among them
// whose built-ins reach outside the process.  The lists must live for the
// whole run.
void builtins_provide(const builtin_row* const* families, const builtin_row* const* outside);
// The registry, filled from the families on the first call that finds it
// empty (and again after program_state_reset).  A name that two rows give is a
// failed check.
builtinmap& builtins_get();
// Empties the registry (used by the reset of the global tables).
void builtins_clear();
// Called when a stream is given a buffer in the program's memory: every
// stream built-in may write into it from then on, so each call of a
// built-in that reaches outside the process counts as a write through an
// address for the rest of the process (the stream keeps the buffer).
void builtins_stream_buffer_lent();
bool builtins_stream_buffers_lent();
