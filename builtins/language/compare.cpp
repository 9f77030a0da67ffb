// The comparison built-ins: less, gteq, same and diff answer K or H by the
// comparisons over all kinds; cmpr gives the term order as 1, 0 or -1.
#include <cstring>

#include "builtins/language/arith_dispatch.h"
#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/machine/vm.h"
#include "core/numbers/bits.h"
#include "core/values/compare.h"
#include "core/terms/order.h"

namespace {

using compare_fn = void (*)(value&, value, value);

// The estimated seconds of making a number's numeral for a comparison: a
// list's end is read into binary and the whole written as one numeral.
double numeral_cost(const value& v) {
  if (cell_is_leaf(v.c)) return 0;
  double bits = number_size_bits(v);
  return cost_numeral_to_binary(bits) + cost_binary_to_numeral(bits);
}

// Whether two numb numerals are ordered without reading them into binary:
// equal texts, or different signs.
bool numb_numerals_ordered_as_texts(const value& a, const value& b) {
  if (!leaf_is_numeral(a.c) || !leaf_is_numeral(b.c)) return false;
  const unsigned char *ta = leaf_bytes(a.c), *tb = leaf_bytes(b.c);
  int64_t na = leaf_size(a.c), nb = leaf_size(b.c);
  if (na == nb && std::memcmp(ta, tb, static_cast<size_t>(na)) == 0) return true;
  return numeral_leaf_head_bit(a.c, 1) != numeral_leaf_head_bit(b.c, 1);
}

// The estimated seconds of what comparing a and b really does: nothing for
// the very same value and for values of different kinds (decided by their
// kinds), and for integers and numbs only the making of a list's numeral
// and, where an order of two numbs is asked that neither equal texts nor
// signs decide, the reading of both into binary.
double comparison_cost(const value& a, const value& b, bool order) {
  if (a.c == b.c) return 0;
  kind k = value_kind(a.c);
  if (k != value_kind(b.c) || (k != kind::hint && k != kind::numb)) return 0;
  double seconds = numeral_cost(a) + numeral_cost(b);
  if (k == kind::numb && order && !numb_numerals_ordered_as_texts(a, b))
    seconds += number_read_cost(a) + number_read_cost(b);
  return seconds;
}

// Two small integers are compared as machine integers; the answers are those
// of the general comparison, which orders integers by value.  `order` is
// false for the questions of equality (same and diff).
template <compare_fn general, bool (*on_integers)(int64_t, int64_t), bool order>
value* truth(value* out, value* app) {
  builtin_args call(app);
  int64_t x, y;
  if (leaf_small_int(call.arg[0].c, &x) && leaf_small_int(call.arg[1].c, &y)) return builtin_return(out, leaf_bool(on_integers(x, y)));
  if (!cost_fits(comparison_cost(call.arg[0], call.arg[1], order))) return builtin_return(out, leaf_z());
  value r;
  general(r, std::move(call.arg[0]), std::move(call.arg[1]));
  return builtin_return(out, std::move(r));
}

constexpr bool int_less(int64_t a, int64_t b) { return a < b; }
constexpr bool int_gteq(int64_t a, int64_t b) { return a >= b; }
constexpr bool int_same(int64_t a, int64_t b) { return a == b; }
constexpr bool int_diff(int64_t a, int64_t b) { return a != b; }

// A comparison's answers on two integers by their order, as the register
// machine takes them (one bit per order: less, equal, greater).
constexpr unsigned char answers_by_order(bool (*on_integers)(int64_t, int64_t)) {
  return static_cast<unsigned char>(on_integers(0, 1) << vm_order_less | on_integers(0, 0) << vm_order_equal |
                                    on_integers(1, 0) << vm_order_greater);
}

value* cmpr(value* out, value* app) {
  builtin_args call(app);
  int order = value_order(call.arg[0], call.arg[1]);
  return builtin_return(out, arith_small_result(order));
}

}  // namespace

const unsigned char compare_small[] = {answers_by_order(int_less), answers_by_order(int_gteq),
                                      answers_by_order(int_same), answers_by_order(int_diff)};

const builtin_row compare_rows[] = {
    {"less", 2, truth<value_less, int_less, true>},
    {"gteq", 2, truth<value_gteq, int_gteq, true>},
    {"same", 2, truth<value_same, int_same, false>},
    {"diff", 2, truth<value_diff, int_diff, false>},
    {"cmpr", 2, cmpr},
    {nullptr, 0, nullptr},
};
