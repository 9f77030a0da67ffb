// Files and descriptors: remove and rename keep data safe; read and write
// move bytes between descriptors and memory or values.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

class Files : public ClibTest {};

TEST_F(Files, RemoveDeletesFilesButNotDirectories) {
  write_file(path("f"), "x");
  EXPECT_EQ(integer(call("remove", post(path("f")))), 0);
  EXPECT_EQ(access(path("f").c_str(), F_OK), -1);
  EXPECT_EQ(integer(call("remove", post(path("f")))), -1);
  EXPECT_EQ(integer(call("errno")), 2);
  ASSERT_EQ(mkdir(path("d").c_str(), 0700), 0);
  EXPECT_EQ(integer(call("remove", post(path("d")))), -1);
  EXPECT_EQ(integer(call("errno")), 13);  // EACCES, as the Windows runtime refuses it
  EXPECT_EQ(access(path("d").c_str(), F_OK), 0);
  // A path is never null for the C library.
  EXPECT_TRUE(is_z(call("remove", num(0))));
  EXPECT_TRUE(is_z(call("rename", post(path("d")), num(8))));
  EXPECT_EQ(access(path("d").c_str(), F_OK), 0);
}

TEST_F(Files, RenameNeverReplacesAFile) {
  write_file(path("a"), "first");
  EXPECT_EQ(integer(call("rename", post(path("a")), post(path("b")))), 0);
  EXPECT_EQ(access(path("a").c_str(), F_OK), -1);
  EXPECT_EQ(file_text(path("b")), "first");
  write_file(path("c"), "second");
  EXPECT_NE(integer(call("rename", post(path("c")), post(path("b")))), 0);
  EXPECT_EQ(integer(call("errno")), 13);  // EACCES, as the Windows runtime refuses it
  EXPECT_EQ(file_text(path("b")), "first");
  EXPECT_EQ(file_text(path("c")), "second");
  EXPECT_NE(integer(call("rename", post(path("none")), post(path("d")))), 0);
  EXPECT_EQ(integer(call("errno")), 2);
}

TEST_F(Files, WriteTakesValuesWithoutReadingPastThem) {
  int fd = ::open(path("f").c_str(), O_RDWR | O_CREAT, 0600);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(integer(call("write", num(fd), post("abc"), num(2))), 2);
  EXPECT_EQ(integer(call("write", num(fd), post("abc"), num(10))), 3);
  EXPECT_EQ(integer(call("write", num(fd), term("[ab]"), num(4))), 4);
  EXPECT_EQ(integer(call("write", num(fd), address("0123"), num("4294967298"))), 2);
  // A descriptor is an int: 2^32 + fd is fd.
  EXPECT_EQ(integer(call("write", num(int64_t(fd) + (int64_t(1) << 32)), post("!"), num(1))), 1);
  EXPECT_EQ(file_text(path("f")), "ababc[ab]01!");
  EXPECT_EQ(integer(call("write", num(-1), post("x"), num(1))), -1);
  EXPECT_EQ(integer(call("errno")), 9);
  // Only the kernel reads the data: an address in the null page fails there.
  EXPECT_EQ(integer(call("write", num(fd), num(0), num(1))), -1);
  EXPECT_EQ(integer(call("errno")), 14);
  EXPECT_TRUE(is_z(call("write", num(fd), real(1), num(1))));
  ::close(fd);
}

TEST_F(Files, ReadFillsMemoryAtAnAddress) {
  write_file(path("f"), "hello");
  int fd = ::open(path("f").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  char buffer[8];
  std::memset(buffer, '.', sizeof buffer);
  EXPECT_EQ(integer(call("read", num(fd), address(buffer), num(3))), 3);
  EXPECT_EQ(std::string(buffer, 3), "hel");
  EXPECT_EQ(integer(call("read", num(fd), address(buffer), num(10))), 2);
  EXPECT_EQ(integer(call("read", num(fd), address(buffer), num(10))), 0);
  EXPECT_EQ(std::string(buffer, 8), "lol.....");
  EXPECT_TRUE(is_z(call("read", num(fd), post("buffer"), num(1))));
  ::close(fd);
}

}  // namespace
