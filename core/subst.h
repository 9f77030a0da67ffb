// Substitution: a value in place of every free occurrence of a one-letter
// variable, sharing every subterm that does not hold the variable.
#pragma once
#include "core/cell.h"

value value_subst(value term, value v, unsigned x);
