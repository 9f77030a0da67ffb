// The directory search under the directory built-ins: every entry with
// its Windows attributes, names as bytes, the end that stays the end, the
// Windows error numbers, and errno never touched.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>

#include "builtins/clib/find_files.h"
#include "tests/unit/scratch_directory.h"

namespace {

class FindFiles : public ::testing::Test {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }

  // Every entry of the search, name to attributes.
  std::map<std::string, uint32_t> list(const std::string& pattern) {
    std::map<std::string, uint32_t> seen;
    find_data data;
    uint32_t error = 0;
    find_search* s = find_first(pattern, &data, &error);
    EXPECT_NE(s, nullptr) << error;
    if (!s) return seen;
    do seen[data.name] = data.attributes;
    while (find_next(s, &data));
    find_close(s);
    return seen;
  }

  scratch_directory scratch_;
  const std::string& dir_ = scratch_.dir;
};

TEST_F(FindFiles, ListsEveryEntryWithItsAttributes) {
  scratch_.touch("file");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("file", path("link").c_str()), 0);
  ASSERT_EQ(symlink("sub", path("dirlink").c_str()), 0);
  ASSERT_EQ(mkfifo(path("fifo").c_str(), 0600), 0);
  int sock = socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strncpy(address.sun_path, path("sock").c_str(), sizeof address.sun_path - 1);
  ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  close(sock);
  errno = 4321;
  const std::map<std::string, uint32_t> want = {
      {".", file_attribute_directory},   {"..", file_attribute_directory},
      {"file", file_attribute_normal},   {"sub", file_attribute_directory},
      {"link", file_attribute_reparse_point}, {"dirlink", file_attribute_reparse_point},
      {"fifo", file_attribute_device},   {"sock", file_attribute_reparse_point},
  };
  EXPECT_EQ(list(dir_ + "/*"), want);
  EXPECT_EQ(list(dir_ + "//*"), want);
  EXPECT_EQ(list("/*").count("tmp"), 1u);
  EXPECT_EQ(errno, 4321);
}

TEST_F(FindFiles, NamesKeepTheirBytes) {
  const std::string names[] = {"\xc3\xa9t\xc3\xa9", "\xff\x80", std::string(255, 'n'), "a b\\c:d"};
  for (const std::string& n : names) scratch_.touch(n);
  auto seen = list(dir_ + "/*");
  for (const std::string& n : names) EXPECT_EQ(seen.count(n), 1u) << n;
}

TEST_F(FindFiles, TheEndStaysTheEnd) {
  find_data data;
  uint32_t error = 0;
  find_search* s = find_first(dir_ + "/*", &data, &error);
  ASSERT_NE(s, nullptr);
  int entries = 1;
  while (find_next(s, &data)) ++entries;
  EXPECT_EQ(entries, 2);
  std::string last = data.name;
  scratch_.touch("late");
  errno = 4321;
  EXPECT_FALSE(find_next(s, &data));
  EXPECT_FALSE(find_next(s, &data));
  EXPECT_EQ(data.name, last);
  EXPECT_EQ(errno, 4321);
  find_close(s);
}

TEST_F(FindFiles, FailuresGiveWindowsErrorNumbers) {
  scratch_.touch("file");
  struct failure {
    std::string pattern;
    uint32_t error;
  };
  const failure table[] = {
      {path("none") + "/*", find_error_path_not_found},
      {path("none/deeper") + "/*", find_error_path_not_found},
      {path("file") + "/*", find_error_directory},
      {dir_, find_error_invalid_name},
      {dir_ + "/", find_error_invalid_name},
      {dir_ + "*", find_error_invalid_name},
      {"*", find_error_invalid_name},
  };
  for (const failure& f : table) {
    find_data data;
    uint32_t error = 0;
    errno = 4321;
    EXPECT_EQ(find_first(f.pattern, &data, &error), nullptr) << f.pattern;
    EXPECT_EQ(error, f.error) << f.pattern;
    EXPECT_EQ(errno, 4321) << f.pattern;
  }
  if (geteuid() != 0) {
    ASSERT_EQ(mkdir(path("closed").c_str(), 0), 0);
    find_data data;
    uint32_t error = 0;
    EXPECT_EQ(find_first(path("closed") + "/*", &data, &error), nullptr);
    EXPECT_EQ(error, find_error_access_denied);
  }
}

TEST_F(FindFiles, FullPathsBeginAtTheRoot) {
  EXPECT_EQ(find_full_path("/a/../b"), "/a/../b");
  char* cwd = getcwd(nullptr, 0);
  ASSERT_NE(cwd, nullptr);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  errno = 4321;
  EXPECT_EQ(find_full_path("x/.."), dir_ + "/x/..");
  ASSERT_EQ(chdir("/"), 0);
  EXPECT_EQ(find_full_path("tmp"), "/tmp");
  EXPECT_EQ(errno, 4321);
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
}

}  // namespace
