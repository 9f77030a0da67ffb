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
#include "core/linker/link_passes.h"
#include "core/terms/cellmaps.h"
#include "support/report.h"
#include "support/containers.h"

// The report of the first failing check, or a fresh report of type "check".
// Back-quoted terms are evaluated with `evaluate` (the machine's eval).
report program_link(evaluator evaluate);
void program_link(report* out, evaluator evaluate);

// ---- stages shared with run-time loading -----------------------------------
//
// Each works on a table of definitions (name -> body, the empty name for
// the main expression) in key order.  A check stops at the first definition
// that fails it and sets the type, say, vip and tip of `out` (its way stays).

// Splits the pair binders of every body.
void link_split_pairs(cellmap& table);
// "funky": a body with a binder that is not a definable name.
bool link_check_funky(const cellmap& table, report& out);
// "alive": the report for the undefined name that `referrer` uses (the
// empty name, shown as TOP, for the main expression).  Run-time loading
// words it " references undefined function ", the start-up linker
// " references undefined ".
bool link_alive_failed(report& out, const str& undefined, const str& referrer, bool at_run_time);
// Follows the names that the main expression needs through the bodies of
// the table, smallest waiting name first; a name that is waiting already
// takes the latest referrer.  A name that only `outer` (when given) defines
// counts as defined, and its body is not followed.  False at the first name
// that nothing defines, with it and its referrer (the empty name when the
// main expression uses it); each caller words its own "alive" report.
bool link_walk_from_main(const cellmap& table, const cellmap* outer, str& undefined, str& referrer);
// The names of the definitions of the table that use a name that neither
// the table nor `outer` (when given) defines, and of those that use them,
// through any chain of uses.  A broken definition whose name `kept` (when
// given) defines breaks none of its users.
strset link_broken_closure(const cellmap& table, const cellmap* outer, const cellmap* kept);
// "place": gives every local function name of each body its own one-letter
// variable, the first letter that no binder of the body uses yet; a body
// with more than 26 local names and letters fails.
bool link_place_locals(cellmap& table, report& out);
// "arity": a body with more than ten parameters.
bool link_check_arity(const cellmap& table, report& out);
// Handles the back-quoted terms of every body (build_quote_body), in key
// order.  Evaluations may write the table (memoisation, run-time loading),
// so the walk goes by key and each result is stored under its key afresh.
// With `undefined` (run-time loading): false at the first body with a
// back-quoted term that names an undefined global, the name in *undefined
// and the body's in *where; later bodies are left as they are.
bool link_quote(cellmap& table, evaluator evaluate, str* undefined = nullptr, str* where = nullptr);
// "local": annotates every body and fails for the first that is not closed,
// naming the lowest letter of its free-variable mask.  The vip is `clip` of
// the definition's name: the start-up linker keeps its brackets balanced,
// run-time loading clips it plainly.
bool link_check_closed(const cellmap& table, str (*clip)(str), report& out);
