// The reducer: one reduction of a saturated application.
#pragma once
#include "core/terms/cell.h"

struct reduct {
  value next;  // the reduct
  bool drop;   // true: the continuation is dropped and the run ends with it
};

// X must be closed, saturated (arity 0) and not bracket data.
reduct eval_reduce(value x);

// The arguments of the application being reduced, first to last.  The
// reducer holds one reference to each for the whole reduction.
struct eval_arglist {
  static constexpr int inline_capacity = 12;
  value items[inline_capacity];
  int count = 0;
  value& operator[](int i) { return items[i]; }
};

// Reductions of data heads (arrays, numerals, bracket data, byte strings,
// reals) applied to their one argument.
value reduce_array_head(const value& d, const value& a);
value reduce_numeral_head(const value& d);
value reduce_zits_head(const value& d, const value& a);
value reduce_post_head(const value& d);
value reduce_real_head(const value& d, const value& a);
