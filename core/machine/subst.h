// Substitution: a value in place of every free occurrence of a one-letter
// variable, sharing every subterm that does not hold the variable.
#pragma once
#include "core/terms/cell.h"

value value_subst(value term, value v, unsigned x);

// Several substitutions in one walk: vals[i] for letters[i], i from 0 to
// n - 1; where a letter repeats, the later one wins (as when substituting
// one by one from the last).  The values must be closed.
value value_subst_many(value term, cell* const* vals, const unsigned char* letters, int n);
