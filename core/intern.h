// Interning: every term is replaced by the canonical shared cell of its
// equal terms, so equal subterms become one cell.
#pragma once
#include "core/cellmaps.h"

// The global set of canonical terms, created on first use.
cellset& intern_set_get();
value intern_value(value v);
void intern_forget(value v);
