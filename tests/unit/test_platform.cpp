#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/memory_regions.h"
#include "support/platform.h"

namespace {

TEST(Platform, StartUpAndBinaryModeNeedNothing) {
  platform_set_binary_mode();
  EXPECT_EQ(platform_socket_startup(), 0);
}

TEST(Platform, CaseInsensitiveComparisonsFoldCapitalsToLowerCase) {
  struct row {
    const char* a;
    const char* b;
    int32_t expected;
  };
  // The difference of the first differing folded bytes, unsigned.
  const row rows[] = {
      {"Hello", "hELLO", 0}, {"ABC", "abd", -1},       {"a", "", 97},          {"", "a", -97},
      {"_", "A", -2},        {"\xc9", "\xe9", -32},    {"\xff", "a", 255 - 97}, {"[", "a", '[' - 'a'},
      {"b", "A", 1},         {"abc", "ABCD", -'d'},
  };
  for (const row& r : rows) {
    EXPECT_EQ(platform_stricmp(r.a, r.b), r.expected) << r.a << " " << r.b;
    EXPECT_EQ(platform_strnicmp(r.a, r.b, SIZE_MAX), r.expected) << r.a << " " << r.b;
  }
  EXPECT_EQ(platform_strnicmp("ABCx", "abcy", 3), 0);
  EXPECT_EQ(platform_strnicmp("ABCx", "abcy", 4), 'x' - 'y');
  EXPECT_EQ(platform_strnicmp("x", "y", 0), 0);
  // A bound far beyond the texts is an ordinary comparison.
  EXPECT_EQ(platform_strnicmp("ab", "AB", size_t{1} << 40), 0);
}

TEST(Platform, TokensWithAContext) {
  char text[] = "a,b;;c";
  char* ctx = nullptr;
  std::string seen;
  for (char* t = platform_strtok_s(text, ",;", &ctx); t; t = platform_strtok_s(nullptr, ",;", &ctx)) seen += std::string(t) + "|";
  EXPECT_EQ(seen, "a|b|c|");
  // Only the delimiter that ends a token is overwritten; after the last
  // token the context stays on the NUL.
  char xs[] = "xaxxbx";
  ctx = nullptr;
  EXPECT_EQ(platform_strtok_s(xs, "x", &ctx), xs + 1);
  EXPECT_EQ(ctx, xs + 3);
  EXPECT_EQ(platform_strtok_s(nullptr, "x", &ctx), xs + 4);
  EXPECT_EQ(platform_strtok_s(nullptr, "x", &ctx), nullptr);
  EXPECT_EQ(ctx, xs + 6);
  EXPECT_EQ(platform_strtok_s(nullptr, "x", &ctx), nullptr);
  EXPECT_EQ(std::memcmp(xs, "xa\0xb\0", 7), 0);
  // No text at all: nothing, the context kept.
  ctx = nullptr;
  EXPECT_EQ(platform_strtok_s(nullptr, "x", &ctx), nullptr);
  EXPECT_EQ(ctx, nullptr);
  char only[] = ",,";
  EXPECT_EQ(platform_strtok_s(only, ",", &ctx), nullptr);
  EXPECT_EQ(ctx, only + 2);
}

TEST(Platform, DuplicatesTextAndNull) {
  char* d = platform_strdup("copy me");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "copy me");
  std::free(d);
  EXPECT_EQ(platform_strdup(nullptr), nullptr);
}

TEST(Platform, LongConversionsAre32Bits) {
  struct row {
    const char* text;
    int32_t base;
    int64_t signed_value;  // strtol
    uint32_t unsigned_value;  // strtoul
    int used;  // bytes read, 0 for no number
    bool range;  // errno ERANGE from strtol / strtoul
    bool unsigned_range;
  };
  const row rows[] = {
      {"42abc", 10, 42, 42, 2, false, false},
      {"  -7", 10, -7, 4294967289u, 4, false, false},
      {"\t\n\v\f\r+9", 10, 9, 9, 7, false, false},
      {"abc", 10, 0, 0, 0, false, false},
      {"2147483647", 10, 2147483647, 2147483647u, 10, false, false},
      {"2147483648", 10, 2147483647, 2147483648u, 10, true, false},
      {"-2147483648", 10, -2147483648LL, 2147483648u, 11, false, false},
      {"-2147483649", 10, -2147483648LL, 2147483647u, 11, true, false},
      {"4294967295", 10, 2147483647, 4294967295u, 10, true, false},
      {"4294967296", 10, 2147483647, 4294967295u, 10, true, true},
      {"-4294967296", 10, -2147483648LL, 4294967295u, 11, true, true},
      {"-1", 10, -1, 4294967295u, 2, false, false},
      {"99999999999999999999999999x", 10, 2147483647, 4294967295u, 26, true, true},
      {"0x1A", 16, 26, 26, 4, false, false},
      {"1A", 16, 26, 26, 2, false, false},
      {"010", 0, 8, 8, 3, false, false},
      {"0x10", 0, 16, 16, 4, false, false},
      {"-0X10", 0, -16, 4294967280u, 5, false, false},
      {"09", 0, 0, 0, 1, false, false},
      {"0", 0, 0, 0, 1, false, false},
      {"0xg", 16, 0, 0, 0, false, false},
      {"0xg", 0, 0, 0, 0, false, false},
      {" 0x", 0, 0, 0, 0, false, false},
      {"0x1", 10, 0, 0, 1, false, false},
      {"102", 2, 2, 2, 2, false, false},
      {"zZ", 36, 35 * 36 + 35, 35 * 36 + 35, 2, false, false},
      {"- 5", 10, 0, 0, 0, false, false},
      {"+", 10, 0, 0, 0, false, false},
      {"", 10, 0, 0, 0, false, false},
      {"0b101", 0, 0, 0, 1, false, false},
      {"12", 1, 0, 0, 0, false, false},
      {"12", 37, 0, 0, 0, false, false},
      {"12", -10, 0, 0, 0, false, false},
  };
  for (const row& r : rows) {
    const char* end = nullptr;
    errno = 4321;
    EXPECT_EQ(platform_strtol(r.text, &end, r.base), r.signed_value) << r.text << " base " << r.base;
    EXPECT_EQ(end, r.text + r.used) << r.text;
    EXPECT_EQ(errno, r.range ? ERANGE : 4321) << r.text;
    errno = 4321;
    EXPECT_EQ(platform_strtoul(r.text, &end, r.base), r.unsigned_value) << r.text << " base " << r.base;
    EXPECT_EQ(end, r.text + r.used) << r.text;
    EXPECT_EQ(errno, r.unsigned_range ? ERANGE : 4321) << r.text;
  }
  EXPECT_EQ(platform_strtol("12", nullptr, 10), 12);
}

TEST(Platform, RealConversionReportsOnlyOverflowAndUnderflowToZero) {
  struct row {
    const char* text;
    double value;
    int used;
    bool range;
  };
  const double inf = HUGE_VAL;
  const row rows[] = {
      {"1.5e3", 1500.0, 5, false},
      {"1e400", inf, 5, true},
      {"-1e400", -inf, 6, true},
      {"1e-400", 0.0, 6, true},
      {"4e-320", 4e-320, 6, false},  // subnormal: no error
      {"0x1p-1070", 0x1p-1070, 9, false},
      {"inf", inf, 3, false},
      {"-Infinity", -inf, 9, false},
      {"0x1p4", 16.0, 5, false},
      {"  12abc", 12.0, 4, false},
      {"abc", 0.0, 0, false},
      {"0", 0.0, 1, false},
  };
  for (const row& r : rows) {
    const char* end = nullptr;
    errno = 4321;
    EXPECT_EQ(platform_strtod(r.text, &end), r.value) << r.text;
    EXPECT_EQ(end, r.text + r.used) << r.text;
    EXPECT_EQ(errno, r.range ? ERANGE : 4321) << r.text;
  }
  const char* nan_text = "nan(x_1)z";
  const char* end = nullptr;
  EXPECT_TRUE(std::isnan(platform_strtod(nan_text, &end)));
  EXPECT_EQ(end, nan_text + 8);
  EXPECT_EQ(std::signbit(platform_strtod("-1e-400", nullptr)), true);
}

TEST(Platform, DescriptorsStreamsAndDirectories) {
  char dir[] = "/tmp/vorn_platform_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string sub = std::string(dir) + "/d";
  EXPECT_EQ(platform_mkdir(sub.c_str()), 0);
  EXPECT_NE(platform_mkdir(sub.c_str()), 0);  // exists already
  std::string file = std::string(dir) + "/f";
  int fd = open(file.c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(platform_write(fd, "xyz", 3), 3);
  FILE* f = platform_fdopen(fd, "r+");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(platform_fileno(f), fd);
  lseek(fd, 0, SEEK_SET);
  char buf[4] = {0};
  EXPECT_EQ(platform_read(fd, buf, 3), 3);
  EXPECT_STREQ(buf, "xyz");
  fclose(f);
  unlink(file.c_str());
  rmdir(sub.c_str());
  rmdir(dir);
}

TEST(PlatformDeath, AllocationFailureEndsWithTheErrorStatus) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(platform_out_of_memory(), ::testing::ExitedWithCode(128), "vorn: out of memory");
}

}  // namespace

namespace {

TEST(Platform, ReadsTextAtAnAddressOrRefusesIt) {
  static const char text[] = "hello";
  std::string out;
  EXPECT_TRUE(platform_read_text_at(reinterpret_cast<uintptr_t>(text), out));
  EXPECT_EQ(out, "hello");
  EXPECT_FALSE(platform_read_text_at(8, out));
  EXPECT_FALSE(platform_read_text_at(0xfffffffffffffff0ull, out));
  EXPECT_FALSE(platform_read_text_at(3000000000ull, out));
  // A text that runs across a page boundary.
  std::string long_text(10000, 'x');
  EXPECT_TRUE(platform_read_text_at(reinterpret_cast<uintptr_t>(long_text.c_str()), out));
  EXPECT_EQ(out.size(), 10000u);
}

}  // namespace
