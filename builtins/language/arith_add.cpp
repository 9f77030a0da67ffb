// plus: sums of numbers, joins of texts, concatenation of arrays.
#include "builtins/language/arith_dispatch.h"
#include "core/numbers/fixed_arith.h"
#include "core/values/cray.h"
#include "core/values/post.h"
#include "core/values/zits.h"
#include "core/numbers/bits.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

// The bytes that an operand adds to a join, where they stand in its leaf as
// they are: a byte string's payload, the text inside a bracket leaf's
// brackets, a numeral leaf's text.
bool join_bytes(const value& v, kind k, const unsigned char** p, int64_t* n) {
  if (k == kind::post) {
    *n = post_view(v, p);
    return true;
  }
  if (k == kind::hint || k == kind::numb) {
    if (!cell_is_leaf(v.c) || !leaf_is_numeral(v.c)) return false;
    *p = leaf_bytes(v.c);
    *n = leaf_size(v.c);
    return true;
  }
  if (k != kind::zits || !cell_is_leaf(v.c)) return false;
  *p = leaf_bytes(v.c) + 1;
  *n = leaf_size(v.c) - 2;
  return true;
}

// A post (when either operand is one) or a zits of the two texts, a's first.
// The result is made straight from the operands' bytes where it can be.
value join(const value& a, kind ka, const value& b, kind kb) {
  const unsigned char *pa, *pb;
  int64_t na, nb;
  if (join_bytes(a, ka, &pa, &na) && join_bytes(b, kb, &pb, &nb)) {
    if (!sequence_size_fits(na + nb)) return leaf_z();
    if (ka == kind::post || kb == kind::post) return post_from_two(pa, na, pb, nb);
    return zits_from_two(pa, na, pb, nb);
  }
  str ta, tb;
  if (!arith_join_text(a, ka, &ta) || !arith_join_text(b, kb, &tb)) return leaf_z();
  if (!sequence_size_fits(str_len(ta) + str_len(tb))) return leaf_z();
  if (ka == kind::post || kb == kind::post) return post_from_two(str_bytes(ta), str_len(ta), str_bytes(tb), str_len(tb));
  return arith_sequence_make(kind::zits, str_cat(ta, std::move(tb)));
}

// a, which nothing else holds, followed by what b adds to a join, appended
// in place by `append` (which refuses a text past the byte limit); empty
// for an operand that is no sound number.
[[gnu::always_inline]] inline value extend_with(value& a, const value& b, kind kb,
                                                value (*append)(value, const void*, int64_t)) {
  const unsigned char* pb;
  int64_t nb;
  str tb{static_cast<str_block*>(nullptr)};  // made only for a text that join_bytes cannot point into
  if (!join_bytes(b, kb, &pb, &nb)) {
    if (!arith_join_text(b, kb, &tb)) return value();
    pb = str_bytes(tb);
    nb = str_len(tb);
  }
  return append(std::move(a), pb, nb);
}

// A byte string, or a bracket leaf, that nothing else holds, joined with
// anything join takes after it that gives the same kind: the other
// operand's bytes appended to it in place (post_append, zits_append), the
// same bytes join would give.  Empty where join decides (another kind,
// bracket data made of parts, an operand that is no sound number or array,
// the same value twice).
value plus_extend(value& a, kind ka, const value& b, kind kb) {
  if (kb == kind::cray || a.c == b.c) return value();
  if (ka == kind::post) return extend_with(a, b, kb, post_append);
  if (ka != kind::zits || kb == kind::post || !cell_is_leaf(a.c)) return value();
  return extend_with(a, b, kb, zits_append);
}

value plus_own(const value& a, kind ka, const value& b, kind kb) {
  if (ka == kind::cray) return kb == kind::cray ? cray_concat(a, b) : leaf_z();
  if (kb == kind::cray) return leaf_z();
  if (ka == kind::post || ka == kind::zits || kb == kind::post || kb == kind::zits) return join(a, ka, b, kb);
  return value();
}

value plus_numbs(value a, value b) {
  value small;
  if (numb_small_sum(a.c, b.c, false, &small)) return small;
  return dy_to_numb(dy_add(numb_to_dyadic(std::move(a)), numb_to_dyadic(std::move(b))));
}

bool plus_small_numbs(const cell* a, const cell* b, value* out) { return numb_small_sum(a, b, false, out); }

double plus_reals(double a, double b) { return a + b; }

}  // namespace

const arith_op arith_plus = {plus_own,   fixed_plus<int64_t>, fixed_plus<__int128>, hint_plus,
                              plus_numbs, plus_reals,          false,                arith_linear_cost,
                              plus_extend, plus_small_numbs};
