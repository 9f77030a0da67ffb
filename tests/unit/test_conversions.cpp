// Numeric text conversions: the 32-bit long of the integer conversions,
// the end slot, the base, and errno as the program reads it.
#include <cerrno>
#include <cmath>
#include <cstring>
#include <string>

#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Conversions : public BuiltinTest {};

int64_t at(const void* p, int64_t offset = 0) { return integer(address(p)) + offset; }

TEST_F(Conversions, AtoiAndAtolClampToThe32BitLong) {
  struct row {
    const char* text;
    int64_t value;
    bool range;
  };
  const row rows[] = {
      {"42abc", 42, false},       {"  -7", -7, false},          {"abc", 0, false},
      {"2147483648", 2147483647, true}, {"-2147483649", -2147483648LL, true}, {"4294967296", 2147483647, true},
      {"-2147483648", -2147483648LL, false},
  };
  for (const row& r : rows)
    for (const char* name : {"atoi", "atol"}) {
      errno = 4321;
      EXPECT_EQ(integer(call(name, post(r.text))), r.value) << name << " " << r.text;
      EXPECT_EQ(integer(call(name, address(r.text))), r.value) << name << " " << r.text;
      EXPECT_EQ(errno, r.range ? 34 : 4321) << name << " " << r.text;
    }
  EXPECT_EQ(integer(call("atoi", term("[12]"))), 0);
  EXPECT_EQ(show(call("atoi", real(1))), "Z");
  EXPECT_EQ(show(call("atoi", num(0))), "Z");
}

TEST_F(Conversions, StrtolStoresWhereTheReadingStopped) {
  alignas(8) char room[9];
  char* slot = room + 1;  // unaligned
  auto stored = [&] {
    int64_t a;
    std::memcpy(&a, slot, sizeof a);
    return a;
  };
  value text = post("12x");
  const void* bytes = post_payload(text);
  EXPECT_EQ(integer(call("strtol", text, address(slot), num(10))), 12);
  EXPECT_EQ(stored(), at(bytes, 2));
  std::memset(room, 0x55, sizeof room);
  EXPECT_EQ(integer(call("strtol", text, num(0), num(10))), 12);
  EXPECT_EQ(room[1], 0x55);
  struct row {
    const char* text;
    int64_t base;
    int64_t value;
    int used;
  };
  const row rows[] = {
      {"0x1A", 16, 26, 4}, {"010", 0, 8, 3},    {"0x10", 0, 16, 4},    {"102", 2, 2, 2},
      {"xyz", 10, 0, 0},  {"0xg", 0, 0, 0},    {"0xg", 16, 0, 0},     {"7", 4294967306, 7, 1},
      {"z", 36, 35, 1},
  };
  for (const row& r : rows) {
    EXPECT_EQ(integer(call("strtol", address(r.text), address(slot), num(r.base))), r.value) << r.text;
    EXPECT_EQ(stored(), at(r.text, r.used)) << r.text;
  }
  // Bracket data reads from its opening bracket: no number, the text's own
  // address; held as an application it has no address of its own.
  value z = term("[1]");
  EXPECT_EQ(integer(call("strtol", z, address(slot), num(10))), 0);
  EXPECT_EQ(stored(), at(leaf_bytes(z.c)));
  EXPECT_EQ(show(call("strtol", app_make(term("[1]"), term("[2]")), address(slot), num(10))), "Z");
}

TEST_F(Conversions, ABaseOutsideZeroAndTwoToThirtySixGivesZ) {
  alignas(8) char slot[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  for (int64_t base : {int64_t{1}, int64_t{37}, int64_t{-1}, int64_t{4294967297}}) {
    errno = 4321;
    EXPECT_EQ(show(call("strtol", post("99999999999"), address(slot), num(base))), "Z") << base;
    EXPECT_EQ(show(call("strtoul", post("99999999999"), address(slot), num(base))), "Z") << base;
    EXPECT_EQ(errno, 4321);
    EXPECT_EQ(slot[0], 1);
  }
}

TEST_F(Conversions, StrtoulWrapsAndClamps) {
  struct row {
    const char* text;
    int64_t value;
    bool range;
  };
  const row rows[] = {
      {"-1", 4294967295, false}, {"4294967295", 4294967295, false}, {"4294967296", 4294967295, true},
      {"-4294967296", 4294967295, true}, {"-4294967295", 1, false},
  };
  for (const row& r : rows) {
    errno = 4321;
    EXPECT_EQ(integer(call("strtoul", post(r.text), num(0), num(10))), r.value) << r.text;
    EXPECT_EQ(errno, r.range ? 34 : 4321) << r.text;
  }
  EXPECT_EQ(integer(call("strtol", post("-1"), num(0), num(10))), -1);
}

TEST_F(Conversions, RealsWithTheWindowsRangeErrors) {
  alignas(8) char slot[8];
  struct row {
    const char* text;
    double value;
    bool range;
  };
  const row rows[] = {
      {"1.5e3", 1500.0, false}, {"1e400", HUGE_VAL, true}, {"1e-400", 0.0, true}, {"inf", HUGE_VAL, false},
      {"0x1p4", 16.0, false},   {"4e-320", 4e-320, false}, {"junk", 0.0, false},
  };
  for (const row& r : rows) {
    errno = 4321;
    EXPECT_EQ(real_of(call("strtod", post(r.text), address(slot))), r.value) << r.text;
    EXPECT_EQ(errno, r.range ? 34 : 4321) << r.text;
    EXPECT_EQ(real_of(call("atof", post(r.text))), r.value) << r.text;
    EXPECT_EQ(errno, r.range ? 34 : 4321) << "atof keeps errno: " << r.text;
    EXPECT_EQ(real_of(call("atof", address(r.text))), r.value) << r.text;
  }
  value text = post("2.5rest");
  call("strtod", text, address(slot));
  int64_t a;
  std::memcpy(&a, slot, sizeof a);
  EXPECT_EQ(a, at(post_payload(text), 3));
  static const char none[] = "none";
  call("strtod", address(none), address(slot));
  std::memcpy(&a, slot, sizeof a);
  EXPECT_EQ(a, at(none));
  EXPECT_EQ(show(call("strtod", address("1"), post(""))), "Z");
  EXPECT_EQ(show(call("atof", real(1.5))), "Z");
}

}  // namespace
