// The reducer: one reduction of a saturated application.
#pragma once
#include "core/machine/call.h"
#include "core/terms/cell.h"

struct reduct {
  value next;  // the reduct
  bool drop;   // true: the continuation is dropped and the run ends with it
};


// The definition of a name leaf that reduces to it at once: a defined name
// (not a built-in) whose definition is final and not the hole of a
// memoisation in progress.  Null for any other leaf.
const value* final_definition(cell* h);

// X must be closed, saturated (arity 0) and not bracket data.
reduct eval_reduce(value x);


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
