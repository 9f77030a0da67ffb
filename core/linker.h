// The program linker: completes and checks the loaded program once, between
// loading and running.
//
// In place on the definitions table, in this order: stores the C structure
// layouts under "_", splits pair binders, checks binders ("funky"), checks
// that everything the main expression reaches is defined ("alive"), drops
// the definitions that cannot work (a prelude name gets its prelude body
// back), turns local function names into one-letter variables ("place"),
// limits parameters to ten ("arity"), checks that no body has an unbound
// variable ("local"), evaluates or wraps back-quoted terms, interns every
// body and annotates it.  The first failing check ends the link.
#pragma once
#include "support/report.h"

// The report of the first failing check, or a fresh report of type "check".
report program_link();
void program_link(report* out);
