// mult: products of numbers and repetition of posts, zits and arrays.
#include <cstring>
#include <utility>

#include "builtins/language/arith_dispatch.h"
#include "core/numbers/fixed_arith.h"
#include "builtins/language/operands.h"
#include "core/values/zits.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

// The text t repeated n >= 1 times, built in one buffer by doubling: at most
// 2 log n copies, whatever n.
str text_repeat(const str& t, int64_t n) {
  int64_t len = str_len(t), total = len * n;
  str out = str_sized(total);
  unsigned char* p = str_data_mut(out);
  std::memcpy(p, str_bytes(t), static_cast<size_t>(len));
  for (int64_t done = len; done < total;) {
    int64_t chunk = done < total - done ? done : total - done;
    std::memcpy(p + done, p, static_cast<size_t>(chunk));
    done += chunk;
  }
  return out;
}

value cray_repeat(const value& c, int64_t n) {
  int64_t count = cray_count(c);
  if (count == 0 || n == 0) return cray_make_empty(0);
  if (n > cray_max_count / count) return leaf_z();
  value r = cray_make_empty(count * n);
  for (int64_t j = 0; j < n; ++j) cray_copy_slots(r.c, j * count, c.c, 0, count);
  return r;
}

// s (post, zits or cray) repeated by the hint count h.
value repeat(const value& s, kind ks, const value& h) {
  int64_t n;
  if (!arith_count(h, &n) || n < 0) return leaf_z();
  if (ks == kind::cray) return cray_repeat(s, n);
  str t = arith_sequence_text(s, ks);
  int64_t len = str_len(t);
  if (n == 0 || len == 0) return arith_sequence_make(ks, str_from_text(""));
  if (!size_fits(n, sequence_byte_limit / len)) return leaf_z();
  return arith_sequence_make(ks, text_repeat(t, n));
}

bool is_sequence(kind k) { return k == kind::post || k == kind::zits || k == kind::cray; }

value mult_own(const value& a, kind ka, const value& b, kind kb) {
  if (ka == kind::hint && is_sequence(kb)) return repeat(b, kb, a);
  if (kb == kind::hint && is_sequence(ka)) return repeat(a, ka, b);
  return value();
}

bool product_fits(const value& a, const value& b) {
  return size_fits(arith_numeral_size(a) + arith_numeral_size(b), number_digit_limit);
}

value mult_hints(value a, value b) {
  if (!product_fits(a, b)) return leaf_z();
  return hint_mult(std::move(a), std::move(b));
}

value mult_numbs(value a, value b) {
  if (!product_fits(a, b)) return leaf_z();
  return numb_mult(std::move(a), std::move(b));
}

double mult_reals(double a, double b) { return a * b; }

double mult_cost(kind k, double a_bits, double b_bits) {
  if (k == kind::hint) return cost_product(decimal_product, a_bits, b_bits);
  return cost_numb_operation(a_bits, b_bits, cost_product(binary_product, a_bits, b_bits), a_bits + b_bits);
}

}  // namespace

const arith_op arith_mult = {mult_own, fixed_mult, fixed_mult, mult_hints, mult_numbs, mult_reals, false, mult_cost, nullptr, nullptr};
