// The global definitions table, the set of marked names and the prelude
// snapshot: the tables that loading fills, the linker completes and the
// machine reads.  They sit with the terms because the annotator looks names
// up in the definitions; the prelude and the reset of the tables are the
// reader's (core/reader/prelude.h).
#pragma once
#include <cstdint>

#include "core/terms/cellmaps.h"
#include "support/containers.h"

// The name -> definition map.  The empty name holds the main expression
// (and, after a run, its result); "_" holds the C structure layouts.
cellmap& definitions_get();
// Names defined in the form name()\body, whose definitions are never
// memoised.
strset& marked_names_get();
// A copy of the definitions as they stood right after the prelude loaded:
// its definitions and the built-ins' placeholders, sharing their cells.
cellmap& prelude_snapshot_get();

// Generation of the global tables: raised whenever an entry of the
// definitions table or the registry may have gone away, so that caches of
// table entries kept on name leaves know to look again.
extern uint64_t definitions_generation_now;
inline uint64_t definitions_generation() { return definitions_generation_now; }
void definitions_touch();
// The entry of the one-byte name b, or null.  One-byte names (K, H, I, Z,
// the operators) are asked for at nearly every step by fresh leaves; found
// entries are kept per byte while the generation holds.
cellmap_node* definitions_byte_node(unsigned char b);
// A pointer to the stored definition of a name, or null when the name is
// not defined.
const value* definitions_lookup(const str& name);
// Erases one entry of `definitions` (and raises the generation).
void definitions_erase(cellmap_node* n);
