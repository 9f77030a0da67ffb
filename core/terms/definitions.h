// The global tables of core/terms/program_state.h, by their uses: the
// definitions, the marked names, the prelude snapshot and the generation;
// the prelude is the reader's (core/reader/prelude.h).
#pragma once
#include <cstdint>

#include "core/terms/program_state.h"

inline cellmap& definitions_get() { return program_state_get().tables.definitions; }
inline strset& marked_names_get() { return program_state_get().tables.marked_names; }
inline cellmap& prelude_snapshot_get() { return program_state_get().prelude_snapshot; }

// The generation of the global tables (program_state::generation).
inline uint64_t definitions_generation() { return program_state_get().generation; }
inline void definitions_touch() { program_state_get().generation += 2; }
// The entry of the one-byte name b, or null; found entries are kept per
// byte while the generation holds.
cellmap_node* definitions_byte_node(unsigned char b);
// A pointer to the stored definition of a name, or null when the name is
// not defined.
const value* definitions_lookup(const str& name);
// Erases one entry of `definitions` (and raises the generation).
void definitions_erase(cellmap_node* n);
