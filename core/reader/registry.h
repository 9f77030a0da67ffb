// The registry of the 256 built-in functions: name -> arity and handler.
#pragma once
#include <cstdint>

#include "core/reader/builtin_map.h"

// A row of a built-in family: the handler that computes one built-in.
struct builtin_impl {
  const char* name;
  handler fn;
};

// The registry, filled with all 256 rows on the first call that finds it
// empty (and again after program_reset).
builtinmap& builtins_get();
// Empties the registry (used by the reset of the global tables).
void builtins_clear();
// Number of rows of the fixed table; the arity of a row by name (-1 when the
// name is not a built-in).
int builtin_table_size();
int builtin_arity_of(const char* name);
// Name and arity of row i of the fixed table (in table order).
const char* builtin_table_name(int i);
int builtin_table_arity(int i);

// Families of handlers, defined with the built-ins: each is a list of rows
// ending in a row whose name is null.
extern const builtin_impl* const builtin_families[];
// The handler of a built-in that is not available yet: yields "Z".
value* builtin_unbuilt(value* out, value* app);
