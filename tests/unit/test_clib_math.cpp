// Mathematics: the real functions on reals only (no integer is promoted),
// every double kept as the C library gives it, the slots of frexp and modf,
// and the integer magnitudes abs (64 bits) and labs (32 bits).
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>

#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

class Math : public BuiltinTest {};

const double inf = std::numeric_limits<double>::infinity();

uint64_t image(double x) { return std::bit_cast<uint64_t>(x); }

// The real a built-in answered, bit for bit (a failed expectation for any
// other value).
uint64_t real_image_of(const value& v) {
  EXPECT_EQ(value_kind(v.c), kind::real) << show(v);
  return value_kind(v.c) == kind::real ? image(real_of(v)) : 0;
}

TEST_F(Math, EachRealFunctionIsTheCLibrarys) {
  struct row {
    const char* name;
    double (*f)(double);
  };
  const row table[] = {
      {"acos", [](double x) { return std::acos(x); }},   {"asin", [](double x) { return std::asin(x); }},
      {"atan", [](double x) { return std::atan(x); }},   {"ceil", [](double x) { return std::ceil(x); }},
      {"cos", [](double x) { return std::cos(x); }},     {"cosh", [](double x) { return std::cosh(x); }},
      {"erf", [](double x) { return std::erf(x); }},     {"erfc", [](double x) { return std::erfc(x); }},
      {"exp", [](double x) { return std::exp(x); }},     {"fabs", [](double x) { return std::fabs(x); }},
      {"floor", [](double x) { return std::floor(x); }}, {"log", [](double x) { return std::log(x); }},
      {"sin", [](double x) { return std::sin(x); }},     {"sinh", [](double x) { return std::sinh(x); }},
      {"sqrt", [](double x) { return std::sqrt(x); }},   {"tan", [](double x) { return std::tan(x); }},
      {"tanh", [](double x) { return std::tanh(x); }},
  };
  for (const row& r : table) {
    for (double x : {0.0, -0.0, 0.5, -0.5, 1.0, -1.0, 2.0, 3.75, -7.25, 1000.0, -1000.0, 1e-310, inf, -inf}) {
      double want = r.f(x);
      uint64_t got = real_image_of(call(r.name, real(x)));
      if (std::isnan(want)) {
        EXPECT_TRUE(std::isnan(std::bit_cast<double>(got))) << r.name << " " << x;
      } else {
        EXPECT_EQ(got, image(want)) << r.name << " " << x;
      }
    }
    for (value x : {num(4), num("00"), leaf("K"), post("4"), term("[4]")}) EXPECT_TRUE(is_z(call(r.name, x))) << r.name;
  }
}

TEST_F(Math, TheEdgesKeepSignsInfinitiesAndNaNs) {
  struct row {
    const char* name;
    double x;
    double want;
  };
  const row table[] = {
      {"sqrt", 4.0, 2.0},    {"sqrt", -0.0, -0.0},   {"fabs", -0.0, 0.0},   {"fabs", -inf, inf},
      {"ceil", -0.5, -0.0},  {"floor", 0.5, 0.0},    {"floor", -0.5, -1.0}, {"log", 0.0, -inf},
      {"exp", 1000.0, inf},  {"exp", -1000.0, 0.0},  {"tanh", -0.0, -0.0},  {"erfc", inf, 0.0},
  };
  for (const row& r : table) EXPECT_EQ(real_image_of(call(r.name, real(r.x))), image(r.want)) << r.name << " " << r.x;
  for (const char* name : {"acos", "log", "sqrt"})
    EXPECT_TRUE(std::isnan(real_of(call(name, real(name[0] == 'a' ? 2.0 : -1.0))))) << name;
  // fabs clears the sign bit of a NaN and keeps its payload.
  double nan = std::bit_cast<double>(uint64_t(0xFFF8000000001234));
  EXPECT_EQ(real_image_of(call("fabs", real(nan))), 0x7FF8000000001234u);
  // Domain and range errors show in errno, as the C library leaves it.
  errno = 0;
  call("log", real(-1));
  EXPECT_EQ(errno, EDOM);
  errno = 0;
  call("exp", real(1000));
  EXPECT_EQ(errno, ERANGE);
}

TEST_F(Math, TwoArgumentFunctionsTakeTheFirstArgumentFirst) {
  EXPECT_EQ(real_of(call("pow", real(2), real(10))), 1024.0);
  EXPECT_EQ(real_of(call("fmod", real(7.5), real(2))), 1.5);
  EXPECT_EQ(real_of(call("fmod", real(-7.5), real(2))), -1.5);
  EXPECT_EQ(real_of(call("hypot", real(3), real(4))), 5.0);
  EXPECT_EQ(real_of(call("nextafter", real(1), real(2))), std::nextafter(1.0, 2.0));
  EXPECT_EQ(real_image_of(call("nextafter", real(0), real(-1))), image(-std::numeric_limits<double>::denorm_min()));
  EXPECT_TRUE(std::isnan(real_of(call("fmod", real(1), real(0)))));
  EXPECT_TRUE(is_z(call("pow", real(2), num(3))));
  EXPECT_TRUE(is_z(call("pow", num(2), real(3))));
  EXPECT_TRUE(is_z(call("hypot", real(3), leaf("K"))));
}

TEST_F(Math, LdexpTakesTheLow32BitsOfItsExponent) {
  struct row {
    double x;
    const char* e;
    double want;
  };
  const row table[] = {
      {3.0, "4294967297", 6.0}, {3.0, "4294967295", 1.5}, {1.0, "10", 1024.0}, {1.0, "02", 0.25},
      {1.0, "2147483647", inf}, {1.0, "2147483648", 0.0}, {-1.0, "5000", -inf}, {5.0, "K", 5.0},
  };
  for (const row& r : table) EXPECT_EQ(real_image_of(call("ldexp", real(r.x), num(r.e))), image(r.want)) << r.e;
  EXPECT_TRUE(is_z(call("ldexp", real(1), real(2))));
  EXPECT_TRUE(is_z(call("ldexp", num(1), num(2))));
}

TEST_F(Math, FrexpAndModfStoreTheirSecondResultInASlot) {
  unsigned char slot[12];
  std::memset(slot, 0xAA, sizeof slot);
  // 4 bytes at an odd address, the bytes after them unchanged.
  EXPECT_EQ(real_of(call("frexp", real(8), address(slot + 1))), 0.5);
  int32_t e;
  std::memcpy(&e, slot + 1, 4);
  EXPECT_EQ(e, 4);
  EXPECT_EQ(slot[0], 0xAA);
  EXPECT_EQ(slot[5], 0xAA);
  EXPECT_EQ(real_of(call("frexp", real(-0.375), address(slot + 1))), -0.75);
  std::memcpy(&e, slot + 1, 4);
  EXPECT_EQ(e, -1);
  EXPECT_EQ(real_image_of(call("frexp", real(-0.0), address(slot + 1))), image(-0.0));
  std::memcpy(&e, slot + 1, 4);
  EXPECT_EQ(e, 0);
  std::memset(slot, 0xAA, sizeof slot);
  EXPECT_EQ(real_of(call("modf", real(-3.25), address(slot + 3))), -0.25);
  double whole;
  std::memcpy(&whole, slot + 3, 8);
  EXPECT_EQ(whole, -3.0);
  EXPECT_EQ(slot[2], 0xAA);
  EXPECT_EQ(slot[11], 0xAA);
  EXPECT_EQ(real_image_of(call("modf", real(inf), address(slot + 3))), image(0.0));
  std::memcpy(&whole, slot + 3, 8);
  EXPECT_EQ(whole, inf);
  // A slot that is no integer, or in the null page, and an integer x: Z,
  // and nothing stored.
  std::memset(slot, 0xAA, sizeof slot);
  for (const char* name : {"frexp", "modf"}) {
    for (value p : {real(1), post("12345678"), num("00"), num(0), num(8), num(4095)})
      EXPECT_TRUE(is_z(call(name, real(8), p))) << name << " " << show(p);
    EXPECT_TRUE(is_z(call(name, num(8), address(slot))));
  }
  for (unsigned char b : slot) EXPECT_EQ(b, 0xAA);
}

TEST_F(Math, AbsWorksOn64BitsAndLabsOnTheLow32) {
  struct row {
    const char* name;
    const char* n;
    const char* want;
  };
  const row table[] = {
      {"abs", "05", "5"},
      {"abs", "5", "5"},
      {"abs", "K", "0"},
      {"abs", "09223372036854775808", "09223372036854775808"},
      {"abs", "09223372036854775807", "9223372036854775807"},
      {"abs", "18446744073709551611", "5"},  // 2^64 - 5
      {"abs", "9223372036854775808", "09223372036854775808"},  // 2^63
      {"labs", "05", "5"},
      {"labs", "4294967295", "1"},
      {"labs", "2147483648", "02147483648"},
      {"labs", "02147483648", "02147483648"},
      {"labs", "4294967303", "7"},  // 2^32 + 7
      {"labs", "2147483647", "2147483647"},
      {"labs", "K", "0"},
  };
  for (const row& r : table) EXPECT_EQ(show(call(r.name, num(r.n))), r.want) << r.name << " " << r.n;
  for (const char* name : {"abs", "labs"})
    for (value n : {real(-1), num("001"), post("1")}) EXPECT_TRUE(is_z(call(name, n))) << name << " " << show(n);
}

}  // namespace
