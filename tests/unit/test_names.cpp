#include <gtest/gtest.h>

#include "support/digits64.h"
#include "core/terms/names.h"

namespace {

str T(const char* s) { return str_from_text(s); }

TEST(Names, DefinablePlainAndVariable) {
  struct row {
    const char* text;
    bool definable, plain, variable;
  } rows[] = {
      {"ab_c", true, true, false}, {"Ab", false, false, false}, {"X", true, true, false},
      {"[+]", true, false, false}, {"[a]", false, false, false}, {"+", false, true, false},
      {"(", false, false, false},  {"abc", true, true, false},   {"a2", false, false, false},
      {"a", true, true, true},     {"\x7f", true, true, false},   {"\xe9", true, true, false},
      {"\n", true, false, false},  {"\x01", true, true, false},   {"_", true, true, false},
      {"[[]", false, false, false}, {"[,]", true, false, false},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(name_is_definable(T(r.text)), r.definable) << r.text;
    EXPECT_EQ(name_is_plain(T(r.text)), r.plain) << r.text;
    EXPECT_EQ(name_is_variable(T(r.text)), r.variable) << r.text;
  }
  EXPECT_FALSE(name_is_definable(T("")));
  // The byte 0 is plain but cannot be defined.
  EXPECT_TRUE(name_is_plain(str_from_bytes("\0", 1)));
  EXPECT_FALSE(name_is_definable(str_from_bytes("\0", 1)));
  EXPECT_TRUE(name_is_identifier(T("a_b")));
  EXPECT_FALSE(name_is_identifier(T("")));
}

TEST(Names, BracketingAndUnbracketing) {
  EXPECT_TRUE(str_is(name_unbracket(T("[%]")), "%"));
  EXPECT_TRUE(str_is(name_unbracket(T("abc")), "abc"));
  EXPECT_TRUE(str_is(name_bracket(T("%")), "[%]"));
  EXPECT_TRUE(str_is(name_bracket(T("K")), "K"));
  EXPECT_EQ(std::string(op_name_chars), "{,}~!@#$%^&*<>-|+/=\\.`'\":;?");
}

TEST(NamesDeath, ChecksFail) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(name_is_plain(T("")), pat);
  EXPECT_DEATH(name_expect_plain(T("(")), pat);
  EXPECT_DEATH(name_unbracket(T("Ab")), pat);
}

TEST(Digits64, ValuesOfTheAlphabet) {
  struct row {
    char c;
    int v;
  } rows[] = {{'_', 0}, {'a', 1}, {'u', 19}, {'s', 20}, {'0', 27}, {'A', 37}, {'Y', 62}, {'~', 63}};
  for (const auto& r : rows) EXPECT_EQ(digit64_value(static_cast<unsigned char>(r.c)), r.v) << r.c;
  for (int i = 0; i < 64; ++i) EXPECT_EQ(digit64_value(static_cast<unsigned char>(digits64[i])), i);
}

TEST(Digits64Death, ByteOutsideTheAlphabetFails) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_DEATH(digit64_value('-'), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
