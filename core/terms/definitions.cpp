#include "core/terms/definitions.h"

void definitions_erase(cellmap_node* n) {
  definitions_get().erase(n);
  definitions_touch();
}

const value* definitions_lookup(const str& name) {
  cellmap_node* n = definitions_get().find(name);
  return n ? &n->val : nullptr;
}

cellmap_node* definitions_byte_node(unsigned char b) {
  program_state::byte_entry& e = program_state_get().by_byte[b];
  uint64_t gen = definitions_generation();
  if (e.node && e.gen == gen) return e.node;
  cellmap_node* n = definitions_get().find(str_of_char(b));
  if (n) e = {gen, n};
  return n;
}
