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
#include "core/terms/shapes.h"
#include "core/values/post.h"
#include "core/values/zits.h"

namespace {

constexpr uint64_t real_sign_bit = uint64_t(1) << 63;

// True when a sound numb is zero or positive: its text does not begin with
// "000", or the second element of its list is 1.
bool numb_nonneg(const value& x) {
  if (cell_is_leaf(x.c)) return !(leaf_size(x.c) >= 3 && leaf_bytes(x.c)[2] == '0');
  str bits;
  number_bitstr(x, &bits);
  return bits_get(1, bits) != 0;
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
      if (!value_is_number_list(x) || !number_read_fits(x)) return builtin_return(out, leaf_z());
      return builtin_return(out, leaf_bool(b.kind(0) == kind::hint ? hint_is_nonneg(x) : numb_nonneg(x)));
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
    case kind::numb:
      if (!value_is_number_list(x) || !number_rewrite_fits(x)) return builtin_return(out, leaf_z());
      return builtin_return(out, dy_to_numb(dy_neg(numb_to_dyadic(x))));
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
