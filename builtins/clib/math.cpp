// Mathematics on reals, and integer magnitudes.
//
// The real functions take and give reals only: an integer is never turned
// into a real here, so sqrt of 4 gives Z.  Every double the C library
// returns is kept as it is (NaNs, infinities, the sign of a zero), and
// errno is what the C library leaves.  frexp and modf also store a second
// result at an address that the program passes: 4 bytes (a 32-bit int) and
// 8 bytes (a double), least significant first, at any alignment; an
// address in the null page gives Z with nothing computed or stored.  ldexp
// and labs take the low 32 bits of their integer, as the C int and long of
// a Windows program; abs works on all 64 bits.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "builtins/binding.h"
#include "builtins/families.h"

namespace {

using real_fn = double (*)(double);
using real_fn2 = double (*)(double, double);

template <real_fn f>
c_real real_call(c_real x) {
  return c_real{f(x.v)};
}

template <real_fn2 f>
c_real real_call2(c_real x, c_real y) {
  return c_real{f(x.v, y.v)};
}

// x with its sign bit cleared, NaN payloads kept.
c_real fabs_call(c_real x) { return c_real{std::bit_cast<double>(std::bit_cast<uint64_t>(x.v) & ~(uint64_t(1) << 63))}; }

c_real ldexp_call(c_real x, c_int exponent) { return c_real{std::ldexp(x.v, exponent.i32())}; }

c_real frexp_call(c_real x, c_addr slot) {
  int e = 0;
  double m = std::frexp(x.v, &e);
  int32_t stored = e;
  std::memcpy(slot.p, &stored, sizeof stored);
  return c_real{m};
}

c_real modf_call(c_real x, c_addr slot) {
  double whole = 0;
  double fraction = std::modf(x.v, &whole);
  std::memcpy(slot.p, &whole, sizeof whole);
  return c_real{fraction};
}

// The magnitude in two's complement: the most negative number, whose
// negation wraps to itself, stays as it is.
c_int abs_call(c_int n) {
  auto negated = static_cast<int64_t>(0 - static_cast<uint64_t>(n.v));
  return c_int{negated >= 0 ? negated : n.v};
}

c_int labs_call(c_int n) {
  int32_t w = n.i32();
  auto negated = static_cast<int32_t>(0 - static_cast<uint32_t>(w));
  return c_int{negated >= 0 ? negated : w};
}

}  // namespace

const builtin_row math_rows[] = {
    c_row<real_call<std::acos>>("acos"),
    c_row<real_call<std::asin>>("asin"),
    c_row<real_call<std::atan>>("atan"),
    c_row<real_call<std::ceil>>("ceil"),
    c_row<real_call<std::cos>>("cos"),
    c_row<real_call<std::cosh>>("cosh"),
    c_row<real_call<std::erf>>("erf"),
    c_row<real_call<std::erfc>>("erfc"),
    c_row<real_call<std::exp>>("exp"),
    c_row<fabs_call>("fabs"),
    c_row<real_call<std::floor>>("floor"),
    c_row<real_call<std::log>>("log"),
    c_row<real_call<std::sin>>("sin"),
    c_row<real_call<std::sinh>>("sinh"),
    c_row<real_call<std::sqrt>>("sqrt"),
    c_row<real_call<std::tan>>("tan"),
    c_row<real_call<std::tanh>>("tanh"),
    c_row<real_call2<std::fmod>>("fmod"),
    c_row<real_call2<std::hypot>>("hypot"),
    c_row<real_call2<std::nextafter>>("nextafter"),
    c_row<real_call2<std::pow>>("pow"),
    c_row<ldexp_call>("ldexp"),
    writes_by_address(c_row<frexp_call>("frexp")),
    writes_by_address(c_row<modf_call>("modf")),
    c_row<abs_call>("abs"),
    c_row<labs_call>("labs"),
    {nullptr, 0, nullptr},
};
