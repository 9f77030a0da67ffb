// The reducer: one reduction of a saturated application.
#pragma once
#include "core/terms/cell.h"

struct reduct {
  value next;  // the reduct
  bool drop;   // true: the continuation is dropped and the run ends with it
};

// What the head leaf of a saturated application names, as found from the
// registry (first) and the definitions table; both empty for a name that
// neither holds.  Found entries are cached on the leaf until the tables
// change.
struct builtin;
struct cellmap_node;
struct head_entry {
  const builtin* row = nullptr;
  cellmap_node* def = nullptr;
};
head_entry look_up_head(cell* h);

// The definition of a name leaf that reduces to it at once: a defined name
// (not a built-in) whose definition is final and not the hole of a
// memoisation in progress.  Null for any other leaf.
const value* final_definition(cell* h);

// X must be closed, saturated (arity 0) and not bracket data.
reduct eval_reduce(value x);

// The most arguments a saturated application has: ten parameters, or a
// built-in's seven, or the three of a binder head.
constexpr int reduce_max_args = 12;

// Calls a built-in's handler on its saturated application, whose n
// arguments, first to last, are args (held by the application).  For the
// length of the call each argument holds one more reference, the machine's
// argument list, so that one that nothing else holds shows a count of 3 to
// the handler (the in-place test of the writers).  Gives the handler's
// result.
value builtin_invoke(const builtin* row, value app, cell* const* args, int n);
// True for a result that ends the run at once: an application whose
// function part is a leaf beginning with ")" (a memo mark) or "]" (a raised
// error).
bool value_ends_run(const cell* r);

// Reductions of data heads (arrays, numerals, bracket data, byte strings,
// reals) applied to their one argument.
value reduce_array_head(const value& d, const value& a);
// A non-empty array d applied to the integer i: whether slot i (counted from
// the end when negative) holds an element, or Z outside the slots.
value reduce_array_index(const cell* d, int64_t i);
value reduce_numeral_head(const value& d);
value reduce_zits_head(const value& d, const value& a);
value reduce_post_head(const value& d);
value reduce_real_head(const value& d, const value& a);
