// plus: sums of numbers, joins of texts, concatenation of arrays.
#include "builtins/language/arith_dispatch.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

// A post (when either operand is one) or a zits of the two texts, a's first.
value join(const value& a, kind ka, const value& b, kind kb) {
  str ta, tb;
  if (!arith_join_text(a, ka, &ta) || !arith_join_text(b, kb, &tb)) return leaf_z();
  if (str_len(ta) + str_len(tb) > sequence_byte_limit) return leaf_z();
  kind k = (ka == kind::post || kb == kind::post) ? kind::post : kind::zits;
  return arith_sequence_make(k, str_cat(ta, std::move(tb)));
}

value plus_own(const value& a, kind ka, const value& b, kind kb) {
  if (ka == kind::cray) return kb == kind::cray ? cray_concat(a, b) : leaf_z();
  if (kb == kind::cray) return leaf_z();
  if (ka == kind::post || ka == kind::zits || kb == kind::post || kb == kind::zits) return join(a, ka, b, kb);
  return value();
}

bool plus_small(int64_t a, int64_t b, int64_t* out) {
  *out = a + b;
  return true;
}

value plus_numbs(value a, value b) {
  return dy_to_numb(dy_add(numb_to_dyadic(std::move(a)), numb_to_dyadic(std::move(b))));
}

double plus_reals(double a, double b) { return a + b; }

}  // namespace

const arith_op arith_plus = {plus_own, plus_small, hint_plus, plus_numbs, plus_reals, false, arith_linear_cost};
