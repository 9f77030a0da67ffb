#include "builtins/language/arith_dispatch.h"

#include <algorithm>
#include <cstring>

#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/terms/annotate.h"
#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/values/zits.h"
#include "support/fdout.h"


value arith_small_result(int64_t v) {
  value r = hint_from_i64(v);
  cell_set_arity(r.c, 1);
  return r;
}

namespace {

bool is_sequence(kind k) { return k == kind::post || k == kind::zits; }

// The estimated seconds of reading a number operand as a numeral leaf (a
// list is made into one) and, for a hint that becomes a numb, of the
// promotion (into binary and back).
double operand_cost(const value& v, double bits, bool to_numb) {
  double seconds = cell_is_leaf(v.c) ? 0 : cost_binary_to_numeral(bits);
  if (to_numb) seconds += cost_numeral_to_binary(bits) + cost_binary_to_numeral(bits);
  return seconds;
}

// Whether the request on two sound number operands fits the limits.
bool numbers_fit(const arith_op& op, const value& a, kind ka, const value& b, kind kb) {
  double ab = number_size_bits(a), bb = number_size_bits(b);
  if (ka != kb && op.mixed_to_real) {
    // Both become reals: a numb is read into binary first.
    double seconds = operand_cost(a, ab, false) + operand_cost(b, bb, false);
    if (ka == kind::numb) seconds += cost_numeral_to_binary(ab);
    if (kb == kind::numb) seconds += cost_numeral_to_binary(bb);
    return cost_fits(seconds);
  }
  kind k = ka == kb ? ka : kind::numb;
  double seconds = operand_cost(a, ab, ka != k) + operand_cost(b, bb, kb != k) + op.cost(k, ab, bb);
  return cost_fits(seconds);
}

value numbers(const arith_op& op, value a, kind ka, value b, kind kb) {
  // Two numbs that machine words hold, for the operators that compute them
  // so: sound numerals whose sum is far below every limit.
  if (ka == kind::numb && kb == kind::numb && op.small_numb) {
    value r;
    if (op.small_numb(a.c, b.c, &r)) return r;
  }
  if (!arith_number_ok(a) || !arith_number_ok(b)) return leaf_z();
  if (!numbers_fit(op, a, ka, b, kb)) return leaf_z();
  a = arith_numeral_leaf(std::move(a));
  b = arith_numeral_leaf(std::move(b));
  if (ka == kb) {
    if (ka == kind::hint) return op.hint(std::move(a), std::move(b));
    return op.numb ? op.numb(std::move(a), std::move(b)) : leaf_z();
  }
  if (op.mixed_to_real) return real_from_double(op.real(operand_to_real(a), operand_to_real(b)));
  return op.numb(operand_to_numb(std::move(a)), operand_to_numb(std::move(b)));
}

}  // namespace

value arith_apply(const arith_op& op, value a, value b, bool a_unshared) {
  // Two small integers first: no operator has an own pair of two hints.
  int64_t x, y;
  if (leaf_small_int(a.c, &x) && leaf_small_int(b.c, &y)) {
    int64_t r;
    if (op.small(x, y, &r)) return arith_small_result(r);
  }
  // Then integers that 128 bits hold (a result past 64 bits among them):
  // two hints, whose answer the general path would compute in limbs.  Two
  // digit leaves are tested first: texts and arrays pass on at once.
  if (op.wide && tag_is_digit(leaf_tag(a.c)) && tag_is_digit(leaf_tag(b.c))) {
    __int128 p, q, r;
    if (hint_wide_of(a.c, &p) && hint_wide_of(b.c, &q) && op.wide(p, q, &r)) return hint_from_i128(r);
  }
  kind ka = value_kind(a.c), kb = value_kind(b.c);
  if (ka == kind::void_ || kb == kind::void_) return leaf_z();
  if (a_unshared && op.extend) {
    value extended = op.extend(a, ka, b, kb);
    if (extended.c) return extended;
  }
  value own = op.own(a, ka, b, kb);
  if (own.c) return own;
  if (ka == kind::real && kb == kind::real) return real_from_double(op.real(real_value(a), real_value(b)));
  if (ka == kb && ka != kind::hint && ka != kind::numb) return leaf_z();
  if (is_sequence(ka) || is_sequence(kb) || ka == kind::cray || kb == kind::cray) return leaf_z();
  if (ka == kind::real || kb == kind::real) {
    const value& n = ka == kind::real ? b : a;
    if (!arith_number_ok(n) || !real_promotion_fits(n)) return leaf_z();
    return real_from_double(op.real(operand_to_real(a), operand_to_real(b)));
  }
  return numbers(op, std::move(a), ka, std::move(b), kb);
}

value* arith_handle(const arith_op& op, value* out, value* app) {
  builtin_args call(app);
  bool unshared = value_unshared(call, 0);
  return builtin_return(out, arith_apply(op, std::move(call.arg[0]), std::move(call.arg[1]), unshared));
}

double arith_linear_cost(kind k, double a_bits, double b_bits) {
  if (k != kind::numb) return 0;
  return cost_numb_operation(a_bits, b_bits, 0, std::max(a_bits, b_bits) + 2);
}

bool real_promotion_fits(const value& v) {
  double bits = number_size_bits(v);
  double seconds = cell_is_leaf(v.c) ? 0 : cost_binary_to_numeral(bits);
  if (value_kind(v.c) == kind::numb) seconds += cost_numeral_to_binary(bits);
  return cost_fits(seconds);
}

bool arith_number_ok(const value& v) {
  return cell_is_leaf(v.c) ? leaf_is_numeral(v.c) : value_is_number_list(v);
}

value arith_numeral_leaf(value v) {
  if (cell_is_leaf(v.c)) return v;
  return bitstr_to_value(value_bits(std::move(v)));
}

int64_t arith_numeral_size(const value& v) { return leaf_size(v.c); }

bool arith_count(const value& v, int64_t* n) {
  if (!arith_number_ok(v)) return false;
  *n = hint_to_i64(v);
  return true;
}

double operand_to_real(const value& v) {
  switch (value_kind(v.c)) {
    case kind::real: return real_value(v);
    case kind::hint: return real_value(hint_to_real(v));
    case kind::numb: return real_value(numb_to_real(v));
    case kind::post:
    case kind::cray:
    case kind::zits:
    case kind::void_:
      break;
  }
  redvfail_text("truecast");
}

value operand_to_numb(value v) {
  if (value_kind(v.c) == kind::numb) return v;
  return hint_to_numb(std::move(v));
}

bool arith_join_text(const value& v, kind k, str* out) {
  switch (k) {
    case kind::post:
    case kind::zits: *out = arith_sequence_text(v, k); return true;
    case kind::real: *out = double_text(real_value(v)); return true;
    case kind::cray:
    case kind::numb:
    case kind::hint:
    case kind::void_:
      break;
  }
  if (!arith_number_ok(v)) return false;
  *out = value_numeral(v);
  return true;
}

str arith_sequence_text(const value& v, kind k) {
  if (k == kind::post) return str_from_bytes(post_payload(v), post_size(v));
  return zits_text(v);
}

value arith_sequence_make(kind k, str text) {
  if (k == kind::post) return post_make(std::move(text));
  return zits_make(std::move(text));
}
