// Character classes and case: every code from -1 to 255 against the C
// locale's classes, and codes outside the tables' range.
#include <cstdint>
#include <string>
#include <vector>

#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class CharClasses : public BuiltinTest {};

bool within(int64_t c, std::initializer_list<std::pair<int64_t, int64_t>> ranges) {
  for (auto [low, high] : ranges)
    if (c >= low && c <= high) return true;
  return false;
}

struct char_class {
  const char* name;
  std::initializer_list<std::pair<int64_t, int64_t>> codes;
};

const char_class classes[] = {
    {"isalnum", {{48, 57}, {65, 90}, {97, 122}}},
    {"isalpha", {{65, 90}, {97, 122}}},
    {"isblank", {{9, 9}, {32, 32}}},
    {"isdigit", {{48, 57}}},
    {"isgraph", {{33, 126}}},
    {"islower", {{97, 122}}},
    {"isprint", {{32, 126}}},
    {"ispunct", {{33, 47}, {58, 64}, {91, 96}, {123, 126}}},
    {"isspace", {{9, 13}, {32, 32}}},
    {"isupper", {{65, 90}}},
    {"isascii", {{0, 127}}},
};

TEST_F(CharClasses, EveryCodeOfTheTablesIsInItsCLocaleClasses) {
  for (const char_class& k : classes)
    for (int64_t c = -1; c <= 255; ++c)
      EXPECT_EQ(show(call(k.name, num(c))), within(c, k.codes) ? "K" : "H") << k.name << " " << c;
}

TEST_F(CharClasses, CodesOutsideTheTablesBelongToNoClass) {
  for (const char_class& k : classes)
    for (const char* c : {"256", "321", "1000000", "2147483647", "02147483648", "02", "0128"})
      EXPECT_EQ(show(call(k.name, num(c))), "H") << k.name << " " << c;
  // Only the low 32 bits count.
  EXPECT_EQ(show(call("isalpha", num("4294967361"))), "K");
  EXPECT_EQ(show(call("isascii", num("4294967301"))), "K");
  EXPECT_EQ(show(call("isascii", num(-1))), "H");
  EXPECT_EQ(show(call("isalpha", real(65))), "Z");
  EXPECT_EQ(show(call("isalpha", post("A"))), "Z");
}

TEST_F(CharClasses, CaseChangesOnlyLetters) {
  for (int64_t c = -1; c <= 255; ++c) {
    EXPECT_EQ(integer(call("tolower", num(c))), within(c, {{65, 90}}) ? c + 32 : c) << c;
    EXPECT_EQ(integer(call("toupper", num(c))), within(c, {{97, 122}}) ? c - 32 : c) << c;
  }
  struct row {
    const char* name;
    const char* code;
    int64_t expected;
  };
  const row rows[] = {
      {"tolower", "4294967361", 97},  {"tolower", "4294967295", -1},   {"tolower", "1000000", 1000000},
      {"toupper", "02147483648", -2147483648LL}, {"toupper", "2147483647", 2147483647}, {"toupper", "4294967393", 65},
      {"toascii", "200", 72},         {"toascii", "01", 127},          {"toascii", "4294967361", 65},
  };
  for (const row& r : rows) EXPECT_EQ(integer(call(r.name, num(r.code))), r.expected) << r.name << " " << r.code;
  EXPECT_EQ(show(call("toupper", real(97))), "Z");
}

}  // namespace
