// Interning: every term is replaced by the canonical shared cell of its
// equal terms, so equal subterms become one cell.
//
// Leaves are kept in a set ordered by the term order; an application is
// canonical when its two parts are, and canonical applications are found by
// the cells of their parts, so interning costs one look-up per cell however
// long the chains in a term are.  What interning gives is marked as such
// (in a set by address), so that interning it again costs one look-up in
// all.
#pragma once
#include <cstdint>

#include "core/terms/cellmaps.h"

value intern_value(value v);
// Takes a term that is not final out of the set, and the parts below it
// that are not final.
void intern_forget(const value& v);
// The stored term equal to v, or null.
cell* intern_find(const value& v);
// Removes every entry.
void intern_clear();
// Removes every entry that is not final.
void intern_remove_nonfinal();
// Number of stored terms.
int64_t intern_count();
// The work done since the start: cells visited by the walks over terms and
// slots probed in their indices of the cells met.  Tests bound it by the
// size of the term, which no load on the machine changes.
int64_t intern_work();
