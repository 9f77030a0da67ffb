// Built-ins that take a value apart: buck ($) and wave (~) split byte
// strings and bracket data and give the sign test and negation of numbers;
// left, rght and leaf walk bracket data, in its data form or in the term
// form ((V (X J)) T) that applied bracket data takes, as a binary tree.
#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/terms/annotate.h"
#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/limits.h"
#include "core/terms/shapes.h"
#include "core/values/post.h"
#include "core/values/zits.h"

namespace {

constexpr uint64_t real_sign_bit = uint64_t(1) << 63;

// True when a sound number is zero or positive: bit 1 of its list (the
// sign, or zero's end marker), read from the list's cells or the first
// bytes of the numeral it ends in, never converting that numeral.
bool number_nonneg(const value& x) {
  const cell* c = x.c;
  int i = 1;
  for (; i > 0 && !cell_is_leaf(c); --i) c = cell_right(c);
  if (!cell_is_leaf(c)) return leaf_tag(cell_right(cell_left(c))) == tags::yes;
  if (leaf_tag(c) == tags::yes) return i == 0;  // K ends the list: its marker
  return numeral_leaf_head_bit(c, i);
}

// The estimated seconds of writing the numeral of a numb from its dyadic
// d: the part above its lowest set bit is converted into decimal, and a
// power of two, "00" and zeros, converts nothing.
double numb_numeral_cost(const str& d) {
  nat n = nat_of_str(d);
  int64_t low = nat_ctz(n), top = nat_bitlen(n) - 1;
  return low == top ? 0 : cost_binary_to_numeral(static_cast<double>(top - low));
}

// The negation of a sound numb, read into binary and written back within
// the limits; the writing is estimated on the negated number itself.
value numb_negate(const value& x) {
  if (!value_is_number_list(x) || !number_read_fits(x)) return leaf_z();
  str d = dy_neg(numb_to_dyadic(x));
  if (!cost_fits(number_read_cost(x) + numb_numeral_cost(d))) return leaf_z();
  return dy_to_numb(std::move(d));
}

// The first byte of a byte string as bracket data of one element.
value post_first(const value& x) {
  if (post_size(x) == 0) return leaf_z();
  unsigned char byte = post_payload(x)[0];
  if (byte == '\n') return leaf_from_cstr("[[p]]");
  if (byte == '[') return leaf_from_cstr("[[q]]");
  if (byte == ']') return leaf_from_cstr("[[r]]");
  return zits_make_bytes(&byte, 1);
}

value* buck_fn(value* out, value* app) {
  builtin_args b(app);
  const value& x = b.arg[0];
  switch (b.kind(0)) {
    case kind::post: return builtin_return(out, post_first(x));
    case kind::real: return builtin_return(out, leaf_bool((real_image(x) & real_sign_bit) == 0));
    case kind::hint:
    case kind::numb:
      if (!value_is_number_list(x)) return builtin_return(out, leaf_z());
      return builtin_return(out, leaf_bool(number_nonneg(x)));
    case kind::zits: return builtin_return(out, zits_is_empty(x) ? leaf_z() : zits_left(x));
    case kind::cray:
    case kind::void_:
      break;
  }
  return builtin_return(out, leaf_z());
}

value* wave_fn(value* out, value* app) {
  builtin_args b(app);
  const value& x = b.arg[0];
  switch (b.kind(0)) {
    case kind::post: {
      int64_t n = post_size(x);
      return builtin_return(out, n == 0 ? leaf_z() : post_from_bytes(post_payload(x) + 1, n - 1));
    }
    case kind::real: return builtin_return(out, real_of_image(real_image(x) ^ real_sign_bit));
    case kind::hint:
      // A numeral is negated as text; a list is read and written again.
      if (!value_is_number_list(x) || (!cell_is_leaf(x.c) && !number_rewrite_fits(x))) return builtin_return(out, leaf_z());
      return builtin_return(out, hint_negate(x));
    case kind::numb: return builtin_return(out, numb_negate(x));
    case kind::zits: return builtin_return(out, zits_is_empty(x) ? leaf_z() : zits_rght(x));
    case kind::cray:
    case kind::void_:
      break;
  }
  return builtin_return(out, leaf_z());
}

// The applied form of bracket data whose J tree is t.
value zits_term_of(value t) {
  return apply2(leaf_of_tag(tags::pair), apply1(leaf_of_tag(tags::rebuild), leaf_of_tag(tags::list)), std::move(t));
}

// left (second = false) or rght (second = true).
value tree_part(const value& x, bool second) {
  if (value_is_zits(x)) {
    if (zits_is_empty(x)) return leaf_z();
    return second ? zits_rght(x) : zits_left(x);
  }
  const cell* t = zits_term_tree(x.c);
  if (!t || !cell_is_list_cell(t)) return leaf_z();
  return zits_term_of(value_of(second ? cell_right(t) : cell_right(cell_left(t))));
}

value* left_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, tree_part(b.arg[0], false));
}

value* rght_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, tree_part(b.arg[0], true));
}

value* leaf_fn(value* out, value* app) {
  builtin_args b(app);
  const value& x = b.arg[0];
  if (value_is_zits(x)) return builtin_return(out, leaf_bool(leaf_is(x.c, "[]")));
  const cell* t = zits_term_tree(x.c);
  if (!t) return builtin_return(out, leaf_z());
  return builtin_return(out, leaf_bool(leaf_tag(t) == tags::yes));
}

}  // namespace

const builtin_row split_rows[] = {
    {"buck", 1, buck_fn}, {"wave", 1, wave_fn}, {"left", 1, left_fn}, {"rght", 1, rght_fn}, {"leaf", 1, leaf_fn}, {nullptr, 0, nullptr},
};
