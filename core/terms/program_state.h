// The interpreter's program state: the tables that loading fills, the
// linker completes and the machine reads, in one structure with one reset.
//
// They sit with the terms because the annotator looks names up in the
// definitions.  The layers above that keep something made from these
// tables (the machine's compiled code and budget, the built-ins' caches)
// register a reset hook, so that program_state_reset forgets everything
// that depended on the program, whichever layer holds it.
#pragma once
#include <cstdint>

#include "core/terms/builtin_map.h"
#include "core/terms/cellmaps.h"
#include "support/containers.h"

// The definitions of one program and the names it defines in the marked
// form.  The global state holds one; run-time loading reads its text into
// a private one of its own before it merges it.
struct program_tables {
  // The name -> definition map.  The empty name holds the main expression
  // (and, after a run, its result); "_" holds the C structure layouts.
  cellmap definitions;
  // Names defined in the form name()\body, whose definitions are never
  // memoised.
  strset marked_names;
};

struct program_state {
  program_tables tables;
  // A copy of the definitions as they stood right after the prelude
  // loaded: its definitions and the built-ins' placeholders, sharing cells.
  cellmap prelude_snapshot;
  // The built-in name -> row map, filled from the families on first use.
  builtinmap registry;
  // Raised (by 2: the low bit of a cached generation tells what kind of
  // entry a leaf cache holds) whenever an entry of the definitions or the
  // registry may have gone away, so that caches of entries kept on name
  // leaves know to look again.
  uint64_t generation = 2;
  // The entries of the one-byte names (K, H, I, Z, the operators), which
  // fresh leaves ask for at nearly every step, kept while the generation
  // holds.
  struct byte_entry {
    uint64_t gen = 0;
    cellmap_node* node = nullptr;
  };
  byte_entry by_byte[256] = {};
};

// The one instance.  It is never destroyed: the tables are emptied by
// program_tables_release at exit, which may run after static objects are
// destroyed.
union program_state_storage {
  program_state state;
  constexpr program_state_storage() : state() {}
  ~program_state_storage() {}
};
extern constinit program_state_storage program_state_global;
inline program_state& program_state_get() { return program_state_global.state; }

// What a layer above runs at every reset, before the tables are emptied.
using reset_hook = void (*)();
void program_reset_hook_add(reset_hook hook);
// The one reset: runs the reset hooks in the order they were added, then
// empties the definitions, the marked names, the registry and the prelude
// snapshot, and raises the generation.
void program_state_reset();
