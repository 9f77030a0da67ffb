// Name sets: small sorted sets of names held as terms (n rest), ending in
// the leaf "()".  Names are ordered by their bytes (unsigned), shorter
// first on a common prefix.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"

value name_set_empty();
bool name_set_has(const value& set, const value& name);
uint64_t name_set_count(const value& set);
value name_set_insert(value set, value name);
// Local function names bound in a term (binders that are not one letter).
value name_set_bound(value term);
// One-letter variables bound in a term.
value name_set_bound_letters(value term);
// Names used free in a term.
value name_set_free(value term);
