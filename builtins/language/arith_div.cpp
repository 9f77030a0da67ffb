// over and cent: floor quotients and remainders of numbers, and the two
// ways of adding one element to an array (over appends at the back, cent
// puts its left operand in front).
#include <cmath>

#include "builtins/language/arith_dispatch.h"
#include "core/numbers/fixed_arith.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/numbers/hint_arith.h"

namespace {

value over_own(const value& a, kind ka, const value& b, kind) {
  if (ka == kind::cray) return cray_push_back(a, b);
  return value();
}

value cent_own(const value& a, kind, const value& b, kind kb) {
  if (kb == kind::cray) return cray_push_front(a, b);
  return value();
}

double over_reals(double a, double b) { return a / b; }
double cent_reals(double a, double b) { return std::fmod(a, b); }

// Division of the magnitudes; a numb's remainder is taken of the two
// aligned on their fraction bits, so the dividend may grow by the
// divisor's length.
double division_cost(kind k, double a_bits, double b_bits) {
  if (k == kind::hint) return cost_division(decimal_division, a_bits, b_bits);
  return cost_numb_operation(a_bits, b_bits, cost_division(binary_division, a_bits + b_bits, b_bits), a_bits + b_bits);
}

}  // namespace

value arith_append_extend(value& a, kind ka, const value& b, kind) {
  if (ka != kind::cray || a.c == b.c) return value();
  return cray_append(std::move(a), b);
}

const arith_op arith_over = {over_own, fixed_over<int64_t>, fixed_over<__int128>, hint_over,
                              nullptr,  over_reals,          true,                 division_cost, arith_append_extend, nullptr};
const arith_op arith_cent = {cent_own, fixed_cent, fixed_cent, hint_cent, numb_cent, cent_reals, false, division_cost, nullptr, nullptr};
