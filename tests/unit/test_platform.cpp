#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/platform.h"

namespace {

TEST(Platform, StartUpAndBinaryModeNeedNothing) {
  platform_set_binary_mode();
  EXPECT_EQ(platform_socket_startup(), 0);
}

TEST(Platform, CaseInsensitiveComparisons) {
  EXPECT_EQ(platform_stricmp("Hello", "hELLO"), 0);
  EXPECT_LT(platform_stricmp("abc", "ABD"), 0);
  EXPECT_GT(platform_stricmp("b", "A"), 0);
  EXPECT_EQ(platform_strnicmp("ABCx", "abcy", 3), 0);
  EXPECT_NE(platform_strnicmp("ABCx", "abcy", 4), 0);
}

TEST(Platform, TokensWithAContext) {
  char text[] = "a,b;;c";
  char* ctx = nullptr;
  std::string seen;
  for (char* t = platform_strtok_s(text, ",;", &ctx); t; t = platform_strtok_s(nullptr, ",;", &ctx)) seen += std::string(t) + "|";
  EXPECT_EQ(seen, "a|b|c|");
}

TEST(Platform, DuplicatesText) {
  char* d = platform_strdup("copy me");
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "copy me");
  std::free(d);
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
