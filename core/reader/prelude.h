// The built-in prelude and the reset of the global tables.
#pragma once
#include <cstdint>

#include "core/terms/program_state.h"

// Releases every global table (definitions, marked names, snapshot,
// registry and intern set); used at process exit.
void program_tables_release();
// Resets the tables, loads the prelude into the definitions, gives every
// built-in name its placeholder definition (a chain of as many one-letter
// lambdas as its arity around the body Z) and takes the snapshot of the
// whole.  Program loading, which always follows, thus finds the
// placeholders in place instead of making them for every text; a reset to
// the snapshot restores them with the prelude.
void program_load_prelude();

// The prelude's source text (573 bytes).
const char* prelude_text();
int64_t prelude_length();
