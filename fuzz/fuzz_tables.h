// The global tables of the fuzz targets: the prelude is loaded once, and
// each input starts from its definitions instead of loading it again (the
// registry of built-ins stays as it is): fresh copies for inputs that link
// and run, the snapshot's own cells for inputs that only load.  Nothing of
// one input reaches the next, and the allocations of an input balance.
//
// Built-ins that reach outside the process (files, processes, the
// environment, raw memory, sockets) answer Z here: a fuzzed program must
// not remove files, end the process or write through an address that it
// made up, which are those built-ins' jobs, not faults.  (fuzz_compile.cpp
// gives a few back for the writes it makes into its programs' literals.)
#pragma once
#include <cstring>
#include <unordered_map>
#include <vector>

#include "builtins/families.h"
#include "builtins/frame.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "core/terms/intern.h"

namespace fuzz_tables {

// A copy of a term in fresh cells, which no earlier input has annotated.
inline value fresh_copy(const cell* root) {
  struct item {
    const cell* t;
    bool built;
  };
  std::vector<item> work{{root, false}};
  std::vector<value> done;
  while (!work.empty()) {
    item it = work.back();
    work.pop_back();
    if (cell_is_leaf(it.t)) {
      done.push_back(leaf_from_bytes(leaf_bytes(it.t), leaf_size(it.t)));
    } else if (it.built) {
      value r = std::move(done.back());
      done.pop_back();
      value l = std::move(done.back());
      done.pop_back();
      done.push_back(app_make(std::move(l), std::move(r)));
    } else {
      work.push_back({it.t, true});
      work.push_back({cell_right(it.t), false});
      work.push_back({cell_left(it.t), false});
    }
  }
  return std::move(done.back());
}

// The built-ins a fuzzed program keeps: the language's own, and the byte
// access inside the values it holds (rec, rel, red, rem), which never
// leave them.
inline bool is_language_builtin(const str& name) {
  for (const builtin_row* fam : {inspect_rows, convert_rows, split_rows, arith_rows, compare_rows, element_rows,
                                 bitlists_rows, loading_rows, rec_rows, rel_rows, unchecked_rows})
    for (const builtin_row* r = fam; r->name; ++r)
      if (str_is(name, r->name)) return true;
  return false;
}

// The prelude's definitions and the built-ins' placeholders as first
// loaded; no input that links or runs ever sees these cells.
inline cellmap& master() {
  static cellmap m;
  return m;
}

inline void prepare_once() {
  static bool ready = false;
  if (ready) return;
  ready = true;
  builtins_install();
  program_load_prelude();
  master() = prelude_snapshot_get().clone();
  builtinmap& reg = builtins_get();
  for (builtinmap_node* it = reg.begin(); it;) {
    builtinmap_node* n = tree_next(it);
    if (!is_language_builtin(n->key)) n->val.fn = builtin_refuse;
  }
}

// True while the definitions and the snapshot share the master's cells and
// only loading has written the definitions since.
inline bool& tables_shared() {
  static bool shared = false;
  return shared;
}

// Brings the definitions back to the snapshot, which loading leaves alone:
// entries the input added go, entries it replaced get the snapshot's value
// back.  One walk of both tables in key order; keys of one entry share
// their block, so most steps compare no bytes.
inline void restore_definitions() {
  cellmap& defs = definitions_get();
  const cellmap& snap = prelude_snapshot_get();
  cellmap_node* d = defs.begin();
  cellmap_node* s = snap.begin();
  while (d || s) {
    int order = !d ? 1 : !s ? -1 : d->key.b == s->key.b ? 0 : str_compare(d->key, s->key);
    if (order < 0) {
      defs.erase(tree_next(d));
    } else if (order > 0) {
      defs.at(s->key) = s->val;
      tree_next(s);
    } else {
      if (d->val.c != s->val.c) d->val = s->val;
      tree_next(d);
      tree_next(s);
    }
  }
}

// Copies of the master's entries in fresh cells; entries that share a term
// there (the placeholders of one arity) share its copy.
inline void copy_master(cellmap& defs, cellmap& snap) {
  std::unordered_map<const cell*, value> copies;
  for (cellmap_node* it = master().begin(); it;) {
    cellmap_node* n = tree_next(it);
    value& body = copies[n->val.c];
    if (!body.c) body = fresh_copy(n->val.c);
    snap.at(n->key) = body;
    defs.at(n->key) = body;
  }
}

// The definitions and the prelude snapshot as the prelude left them.  An
// input that runs the linker or the machine (`fresh`) gets fresh cells,
// which the two tables share as after loading the prelude: annotations
// cached in cells by one input must not reach the next.  Loading alone
// annotates nothing and leaves the snapshot as it is, so without `fresh`
// the tables keep sharing the master's cells from one input to the next,
// and the end of the input only undoes what loading wrote.
inline void begin_input(bool fresh) {
  prepare_once();
  cellmap& defs = definitions_get();
  cellmap& snap = prelude_snapshot_get();
  if (!fresh && tables_shared()) return;
  defs.clear();
  snap.clear();
  tables_shared() = !fresh;
  if (fresh) {
    copy_master(defs, snap);
  } else {
    defs = master().clone();
    snap = master().clone();
  }
  definitions_touch();
}

// Ends an input: after loading alone the definitions go back to the
// snapshot, after anything else every table is emptied, so that nothing of
// one input reaches the next and the allocations of an input balance.
inline void end_input() {
  if (tables_shared()) {
    restore_definitions();
  } else {
    definitions_get().clear();
    prelude_snapshot_get().clear();
  }
  marked_names_get().clear();
  intern_clear();
  definitions_touch();
}

}  // namespace fuzz_tables
