#include <gtest/gtest.h>

#include "support/str.h"

namespace {

TEST(Str, CopyOnWriteIsolatesHolders) {
  str a = str_from_text("hello");
  str b = a;
  EXPECT_EQ(a.b, b.b);
  EXPECT_EQ(a.b->refcount, 2u);
  str_at_mut(b, 0) = 'j';
  EXPECT_NE(a.b, b.b);
  EXPECT_TRUE(str_is(a, "hello"));
  EXPECT_TRUE(str_is(b, "jello"));
  EXPECT_EQ(a.b->refcount, 1u);
  // An unshared block is written in place.
  str_block* before = b.b;
  str_at_mut(b, 1) = 'a';
  EXPECT_EQ(before, b.b);
}

TEST(Str, OrderIsUnsignedAndShorterFirst) {
  struct row {
    const char* a;
    const char* b;
    int sign;
  } rows[] = {{"", "", 0}, {"a", "", 1}, {"ab", "abc", -1}, {"b", "abc", 1}, {"\xc8", "A", 1}, {"abc", "abc", 0}};
  for (const auto& r : rows) {
    str a = str_from_text(r.a), b = str_from_text(r.b);
    int c = str_compare(a, b);
    EXPECT_EQ((c > 0) - (c < 0), r.sign) << r.a << " vs " << r.b;
    EXPECT_EQ(str_eq(a, b), r.sign == 0);
  }
}

TEST(Str, EmbeddedNulBytesAreKept) {
  const char bytes[] = {'a', 0, 'b', 0};
  str s = str_from_bytes(bytes, 4);
  EXPECT_EQ(str_len(s), 4);
  EXPECT_EQ(str_at(s, 1), 0u);
  EXPECT_EQ(str_at(s, 2), static_cast<unsigned>('b'));
  EXPECT_EQ(str_at(s, 4), 0u);  // the closing NUL is readable
  str t = str_from_bytes(bytes, 3);
  EXPECT_FALSE(str_eq(str_from_text("a"), s));
}

TEST(Str, SubTailStartsEndsAndJoins) {
  str s = str_from_text("abcdef");
  EXPECT_TRUE(str_is(str_sub(s, 2, 3), "cde"));
  EXPECT_TRUE(str_is(str_sub(s, 4, 100), "ef"));
  EXPECT_TRUE(str_is(str_sub(s, 6, 1), ""));
  EXPECT_TRUE(str_is(str_tail(s, 6), ""));
  EXPECT_TRUE(str_is(str_tail(s, 1), "bcdef"));
  EXPECT_TRUE(str_is(str_cat(s, str_from_text("g")), "abcdefg"));
  EXPECT_TRUE(str_is(str_cat_text("x", s), "xabcdef"));
  str t = s;
  str_append(t, str_from_text("!"));
  EXPECT_TRUE(str_is(t, "abcdef!"));
  EXPECT_TRUE(str_is(s, "abcdef"));
  EXPECT_EQ(str_first(str()), 0u);
  EXPECT_EQ(str_last(s), static_cast<unsigned>('f'));
}

using StrDeath = ::testing::Test;

TEST(StrDeath, BoundViolationsFail) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  str s = str_from_text("abc");
  const char* pat = "ASSERTION FAILED:s:[0-9]+";
  EXPECT_DEATH(str_at(s, -1), pat);
  EXPECT_DEATH(str_at(s, 4), pat);
  EXPECT_DEATH(str_at_mut(s, 4), pat);
  EXPECT_DEATH(str_sub(s, -1, 1), pat);
  EXPECT_DEATH(str_sub(s, 0, -1), pat);
  EXPECT_DEATH(str_sub(s, 4, 0), pat);
  EXPECT_DEATH(str_tail(s, 4), pat);
  EXPECT_DEATH(str_tail(s, -1), pat);
  EXPECT_DEATH(str_last(str()), pat);
}

}  // namespace
