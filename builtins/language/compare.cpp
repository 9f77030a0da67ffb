// The comparison built-ins: less, gteq, same and diff answer K or H by the
// comparisons over all kinds; cmpr gives the term order as 1, 0 or -1.
#include "builtins/language/arith_dispatch.h"
#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/machine/vm.h"
#include "core/values/compare.h"
#include "core/terms/order.h"

namespace {

using compare_fn = void (*)(value&, value, value);

// The estimated seconds of reading a number for a comparison: a list is
// made into its numeral, and a numb is read into binary (numbs with equal
// numerals need not be, but that is not known beforehand).
double compare_read_cost(const value& v) {
  kind k = value_kind(v.c);
  if (k != kind::hint && k != kind::numb) return 0;
  double bits = number_size_bits(v);
  double seconds = cell_is_leaf(v.c) ? 0 : cost_binary_to_numeral(bits);
  if (k == kind::numb) seconds += cost_numeral_to_binary(bits);
  return seconds;
}

// Two small integers are compared as machine integers; the answers are those
// of the general comparison, which orders integers by value.
template <compare_fn general, bool (*on_integers)(int64_t, int64_t)>
value* truth(value* out, value* app) {
  builtin_args call(app);
  int64_t x, y;
  if (leaf_small_int(call.arg[0].c, &x) && leaf_small_int(call.arg[1].c, &y)) return builtin_return(out, leaf_bool(on_integers(x, y)));
  if (!cost_fits(compare_read_cost(call.arg[0]) + compare_read_cost(call.arg[1]))) return builtin_return(out, leaf_z());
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
    {"less", 2, truth<value_less, int_less>},
    {"gteq", 2, truth<value_gteq, int_gteq>},
    {"same", 2, truth<value_same, int_same>},
    {"diff", 2, truth<value_diff, int_diff>},
    {"cmpr", 2, cmpr},
    {nullptr, 0, nullptr},
};
