// Program loading: program text into the definitions table.
#pragma once
#include "core/cell.h"
#include "support/report.h"
#include "support/trees.h"

// Checks, splits and parses the text; stores the main expression under the
// empty name and every definition under its name.  The report's type is
// "check" when nothing was wrong.  The prelude must have been loaded.
report program_load(str text);
void program_load(report* out, str text);

// Gives the back-quote leaves of the term, function part first, the
// smallest line numbers left in the bag (one each, removed from the bag).
void build_number_quotes(value term, numbag& lines);
// The bag of line numbers of the back-quotes of a raw text that stand
// outside square brackets.
numbag quote_lines_of(const str& text);
// Gives every built-in name a placeholder definition: a chain of as many
// one-letter lambdas as its arity around the body Z.
void define_builtin_placeholders();
// The placeholder definition for a built-in of the given arity.
value builtin_placeholder(int arity);
