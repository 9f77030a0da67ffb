// Built-ins that look at a value rather than compute with it: its kind, its
// size, cell identity, the interned copy, its source text as bracket data,
// the deferred pair and the shared empty array.
#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/numbers/bits.h"
#include "core/values/cray.h"
#include "core/numbers/hint.h"
#include "core/numbers/limits.h"
#include "core/terms/intern.h"
#include "core/values/post.h"
#include "core/values/printer.h"
#include "core/values/zits.h"

namespace {

value* type_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, intern_value(leaf_from_cstr(kind_name(b.kind(0)))));
}

// The length of a number's canonical numeral text.
value number_rank(const value& x) {
  if (leaf_is_numeral(x.c)) return hint_from_i64(leaf_size(x.c));
  str bits;
  if (!number_bitstr(x, &bits) || !cost_fits(cost_binary_to_numeral(number_size_bits(x)))) return leaf_z();
  return hint_from_i64(str_len(bitstr_to_numeral(bits)));
}

value* rank_fn(value* out, value* app) {
  builtin_args b(app);
  const value& x = b.arg[0];
  switch (b.kind(0)) {
    case kind::post: return builtin_return(out, hint_from_i64(post_size(x)));
    case kind::real: return builtin_return(out, hint_from_i64(8));
    case kind::hint:
    case kind::numb: return builtin_return(out, number_rank(x));
    case kind::cray: return builtin_return(out, hint_from_i64(cray_count(x)));
    case kind::zits: return builtin_return(out, hint_from_i64(zits_size(x) - 2));
    case kind::void_:
      break;
  }
  return builtin_return(out, leaf_z());
}

// rank of a byte string or an array, as the handler answers it; anything
// else is left to the handler.
bool rank_direct(const direct_arg* a, direct_arg* out) {
  const cell* x = a[0].c;
  if (!x) return false;
  switch (leaf_tag(x)) {
    case tags::post: *out = {nullptr, post_size(value_of(const_cast<cell*>(x)))}; return true;
    case tags::cray: *out = {nullptr, static_cast<int64_t>(cell_field(x))}; return true;
    default: return false;
  }
}

value* raws_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, leaf_bool(b.arg[0].c == b.arg[1].c));
}

value* tern_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, intern_value(b.arg[0]));
}

value* lisp_fn(value* out, value* app) {
  builtin_args b(app);
  str s = value_show(b.arg[0]);
  // The text becomes bracket data, which must stay balanced whatever leaf
  // texts the value holds.
  if (!zits_text_balances(str_bytes(s), str_len(s))) return builtin_return(out, leaf_z());
  return builtin_return(out, zits_make(s));
}

value* todo_fn(value* out, value* app) {
  builtin_args b(app);
  cell* pair = cell_left(b.app.c);
  cell* head = cell_left(cell_left(pair));
  if (b.arg[2].c == head) return builtin_return(out, value_of(pair));
  return builtin_return(out, apply2(b.arg[2], b.arg[0], b.arg[1]));
}

value* cray_fn(value* out, value* app) {
  builtin_args b(app);
  // Held for the whole run and never released, so its count is never that
  // of an unshared argument and no writer changes it in place.
  static cell* empty = cray_make_empty(0).take();
  return builtin_return(out, value_of(empty));
}

}  // namespace

const builtin_row inspect_rows[] = {
    {"type", 1, type_fn}, {"rank", 1, rank_fn, rank_direct}, {"raws", 2, raws_fn}, {"tern", 1, tern_fn},
    {"lisp", 1, lisp_fn}, {"todo", 3, todo_fn}, {"cray", 0, cray_fn}, {nullptr, 0, nullptr},
};
