// The frame every built-in handler follows.
//
// A handler receives an empty result slot and the saturated application
// ((...((H a1) a2) ...) an).  It takes the application over, reads its
// arguments from the spine, keeps the application until it is done (the
// application holds one reference to every argument, which the in-place
// test counts on), stores exactly one owned result and returns the slot.
#pragma once
#include <cstdint>

#include "core/machine/call.h"
#include "core/terms/cell.h"
#include "core/terms/kinds.h"
#include "core/terms/shared_leaf.h"

// The arguments of a saturated application, first argument first.  The
// machine applies the name to exactly as many arguments as its registry
// row's arity, so they are counted on the application's spine: the arity
// stands only in the row.  At most eight (the largest arity is seven).
struct builtin_args {
  value app;
  value arg[8];
  int count = 0;

  explicit builtin_args(value* in) : app(static_cast<value&&>(*in)) {
    cell* raw[8];
    cell* head;
    count = app_args(app.c, raw, 8, &head);
    CHECK_L(count >= 0);
    for (int i = 0; i < count; ++i) arg[i] = value_of(raw[i]);
  }
  ::kind kind(int i) const { return value_kind(arg[i].c); }
};

inline value* builtin_return(value* out, value v) {
  *out = static_cast<value&&>(v);
  return out;
}

inline value leaf_z() { return leaf_failure(); }
inline value leaf_bool(bool b) { return leaf_truth(b); }
inline value leaf_unit() { return leaf_of_tag(tags::identity); }

// A handler that answers Z whatever its arguments; the fuzz targets put it
// in place of the built-ins that reach outside the process.
value* builtin_refuse(value* out, value* app);

// The in-place test of the writers that return a changed value (cork, and
// the byte access writers of bracket data and byte strings): argument i may
// be changed in place, and returned itself, when it is a leaf that nothing
// holds but the application node above it, the machine's argument list and
// the handler's own handle (handler_holders), and no node of the spine between
// that node and the application is shared.  A shared spine node is a
// partial application that some other term holds too, as in
// f{cork s}...(f 0 65)...(f 1 66): each application of it must see s as
// it was.
inline bool value_unshared(const builtin_args& b, int i) {
  const cell* x = b.arg[i].c;
  if (!leaf_unshared(x, handler_holders)) return false;
  const cell* t = b.app.c;
  for (int d = b.count - 1; d > i; --d) {
    t = cell_left(t);
    if (cell_count(t) != 1) return false;
  }
  return true;
}
