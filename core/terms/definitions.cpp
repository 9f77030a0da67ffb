#include "core/terms/definitions.h"

// Even numbers: the low bit of a cached generation tells what kind of entry
// a leaf cache holds.
uint64_t definitions_generation_now = 2;

void definitions_touch() { definitions_generation_now += 2; }

// The global tables are emptied by program_tables_release at exit, which
// may run after static objects are destroyed: they are made once and never
// destroyed themselves.
cellmap& definitions_get() {
  static cellmap* m = new cellmap;
  return *m;
}

strset& marked_names_get() {
  static strset* s = new strset;
  return *s;
}

cellmap& prelude_snapshot_get() {
  static cellmap* m = new cellmap;
  return *m;
}

void definitions_erase(cellmap_node* n) {
  definitions_get().erase(n);
  definitions_touch();
}

const value* definitions_lookup(const str& name) {
  cellmap_node* n = definitions_get().find(name);
  return n ? &n->val : nullptr;
}

cellmap_node* definitions_byte_node(unsigned char b) {
  struct entry {
    uint64_t gen = 0;
    cellmap_node* node = nullptr;
  };
  static entry found[256];
  entry& e = found[b];
  uint64_t gen = definitions_generation();
  if (e.node && e.gen == gen) return e.node;
  cellmap_node* n = definitions_get().find(str_of_char(b));
  if (n) e = {gen, n};
  return n;
}
