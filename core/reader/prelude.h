// The built-in prelude and the reset of the global tables.
#pragma once
#include <cstdint>

// Empties, in this order, the definitions, the marked names, the registry
// and the prelude snapshot.
void program_reset();
// Releases every global table (definitions, marked names, snapshot,
// registry and intern set); used at process exit.
void program_tables_release();
// Resets the tables, loads the prelude into the definitions and takes the
// snapshot.
void program_load_prelude();

// The prelude's source text (573 bytes).
const char* prelude_text();
int64_t prelude_length();
