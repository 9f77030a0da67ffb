// Directories: the dirent record field by field, the d_off chain, the
// handle and its record, and the error numbers of opendir and closedir.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "builtins/clib/dirent_record.h"
#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

template <class T>
T field(const unsigned char* record, size_t offset) {
  T v;
  std::memcpy(&v, record + offset, sizeof v);
  return v;
}

// One record as a program reads it.
struct entry {
  uint32_t ino;
  int32_t off;
  uint16_t reclen;
  uint64_t namlen;
  int32_t type;
  std::string name;
};

entry read_record(const unsigned char* r) {
  return {field<uint32_t>(r, 0), field<int32_t>(r, 4),  field<uint16_t>(r, 8),
          field<uint64_t>(r, 16), field<int32_t>(r, 24), reinterpret_cast<const char*>(r + 28)};
}

TEST(DirentRecord, TypesAreTestedDeviceThenLinkThenDirectory) {
  const std::pair<uint32_t, int32_t> table[] = {
      {file_attribute_normal, 0x8000},
      {0, 0x8000},
      {file_attribute_directory, 0x4000},
      {file_attribute_directory | file_attribute_reparse_point, 0xC000},
      {file_attribute_device | file_attribute_reparse_point | file_attribute_directory, 0x2000},
  };
  for (auto [attributes, type] : table) EXPECT_EQ(dirent_type_of(attributes), type) << attributes;
}

TEST(DirentRecord, TheNameHash) {
  EXPECT_EQ(dirent_name_hash(""), 5381);
  EXPECT_EQ(dirent_name_hash("a"), 177670);
  // Units are bytes read unsigned; the sum wraps modulo 2^32 and loses bit 31.
  EXPECT_EQ(dirent_name_hash("\xff"), 5381 * 33 + 255);
  uint32_t h = 5381;
  for (char c : std::string("directory_name")) h = h * 33 + static_cast<unsigned char>(c);
  EXPECT_EQ(dirent_name_hash("directory_name"), static_cast<int32_t>(h & 0x7fffffff));
  // At most 260 units count.
  std::string long_name(300, 'q');
  EXPECT_EQ(dirent_name_hash(long_name), dirent_name_hash(long_name.substr(0, 260)));
  EXPECT_NE(dirent_name_hash(long_name.substr(0, 259)), dirent_name_hash(long_name.substr(0, 260)));
}

// A record inside a larger buffer, so that a write past it shows.
struct guarded_record {
  unsigned char bytes[dirent_size + 32];
  guarded_record() { std::memset(bytes, 0xAA, sizeof bytes); }
  unsigned char* record() { return bytes + 16; }
  // The bytes before and after the record, and its two paddings.
  bool untouched_outside(size_t name_end) const {
    for (size_t i = 0; i < sizeof bytes; ++i) {
      size_t at = i - 16;
      bool inside = i >= 16 && at < dirent_size;
      bool padding = inside && ((at >= 10 && at < 16) || at >= name_end);
      if ((!inside || padding) && bytes[i] != 0xAA) return false;
    }
    return true;
  }
};

TEST(DirentRecord, NamesFillTheFieldAndNeverPassIt) {
  for (size_t length : {size_t(0), size_t(5), size_t(260)}) {
    guarded_record g;
    std::string name(length, '\xe9');
    EXPECT_TRUE(dirent_fill(g.record(), {file_attribute_directory, name}));
    entry e = read_record(g.record());
    EXPECT_EQ(e.ino, 0u);
    EXPECT_EQ(e.reclen, 296);
    EXPECT_EQ(e.namlen, length);
    EXPECT_EQ(e.type, 0x4000);
    EXPECT_EQ(e.name, name);
    EXPECT_EQ(field<uint32_t>(g.record(), 4), 0xAAAAAAAAu);  // d_off is the caller's
    EXPECT_TRUE(g.untouched_outside(28 + length + 1)) << length;
  }
}

TEST(DirentRecord, ANameTooLongForTheFieldIsAQuestionMark) {
  guarded_record g;
  errno = 0;
  EXPECT_FALSE(dirent_fill(g.record(), {file_attribute_normal, std::string(261, 'x')}));
  EXPECT_EQ(errno, ERANGE);
  entry e = read_record(g.record());
  EXPECT_EQ(e.ino, 0u);
  EXPECT_EQ(e.off, -1);
  EXPECT_EQ(e.reclen, 0);
  EXPECT_EQ(e.namlen, 1u);
  EXPECT_EQ(e.type, 0);
  EXPECT_EQ(e.name, "?");
  EXPECT_TRUE(g.untouched_outside(30));
}

class Directories : public ClibTest {
 protected:
  const std::string& dir_ = scratch_.dir;

  // Every record of a listing, in order, checking that each is the handle's
  // own, and that the listing then stays at its end.
  std::vector<entry> list(value dir_path) {
    std::vector<entry> entries;
    value handle = call("opendir", std::move(dir_path));
    unsigned char* d = pointer<unsigned char>(handle);
    EXPECT_NE(d, nullptr);
    if (!d) return entries;
    for (int i = 0; i < 1000; ++i) {
      value r = call("readdir", handle);
      if (integer(r) == 0) break;
      EXPECT_EQ(pointer<unsigned char>(r), d);
      entries.push_back(read_record(d));
    }
    errno = 4321;
    EXPECT_EQ(integer(call("readdir", handle)), 0);
    EXPECT_EQ(integer(call("readdir", handle)), 0);
    EXPECT_EQ(errno, 4321);
    EXPECT_EQ(integer(call("closedir", handle)), 0);
    return entries;
  }
};

TEST_F(Directories, TheRecordSize) { EXPECT_EQ(integer(call("dirent")), 296); }

TEST_F(Directories, EachRecordCarriesTheHashOfTheNextName) {
  scratch_.touch("a");
  scratch_.touch("bbbbb");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  ASSERT_EQ(symlink("a", path("link").c_str()), 0);
  std::vector<entry> entries = list(post(dir_));
  ASSERT_EQ(entries.size(), 6u);
  std::map<std::string, int32_t> types;
  for (size_t i = 0; i < entries.size(); ++i) {
    const entry& e = entries[i];
    types[e.name] = e.type;
    EXPECT_EQ(e.ino, 0u);
    EXPECT_EQ(e.reclen, 296);
    EXPECT_EQ(e.namlen, e.name.size());
    EXPECT_EQ(e.off, i + 1 < entries.size() ? dirent_name_hash(entries[i + 1].name) : 0x7fffffff) << e.name;
  }
  const std::map<std::string, int32_t> want = {
      {".", 0x4000}, {"..", 0x4000}, {"a", 0x8000}, {"bbbbb", 0x8000}, {"sub", 0x4000}, {"link", 0xC000},
  };
  EXPECT_EQ(types, want);
}

TEST_F(Directories, PathsOfEveryForm) {
  scratch_.touch("\xc3\xa9t\xc3\xa9");
  ASSERT_EQ(mkdir(path("sub").c_str(), 0700), 0);
  scratch_.touch("sub/\xff");
  auto names = [&](value p) {
    std::map<std::string, uint64_t> seen;
    for (const entry& e : list(std::move(p))) seen[e.name] = e.namlen;
    return seen;
  };
  // A name's bytes above 127 come back unchanged.
  EXPECT_EQ(names(post(dir_)).count("\xc3\xa9t\xc3\xa9"), 1u);
  std::string sub = path("sub");
  const std::map<std::string, uint64_t> in_sub = {{".", 1}, {"..", 2}, {"\xff", 1}};
  EXPECT_EQ(names(post(sub + "/")), in_sub);
  EXPECT_EQ(names(address(sub.c_str())), in_sub);
  // A byte string's payload ends at its first NUL.
  EXPECT_EQ(names(post(sub + std::string("\0ignored", 8))), in_sub);
  char* cwd = getcwd(nullptr, 0);
  ASSERT_EQ(chdir(dir_.c_str()), 0);
  EXPECT_EQ(names(post("sub")), in_sub);
  EXPECT_EQ(chdir(cwd), 0);
  std::free(cwd);
}

TEST_F(Directories, OpeningFailsWithWindowsErrorNumbers) {
  scratch_.touch("file");
  struct failure {
    value path;
    int32_t error;
  };
  std::string long_path = dir_ + "/" + std::string(260 - dir_.size(), 'x');
  const failure table[] = {
      {post(""), 2},
      {num(0), 2},
      {num(4095), 2},
      {post(path("none")), 2},
      {post(path("file")), 20},
      {post(path("file") + "/x"), 20},
      {post(long_path), 34},
  };
  for (const failure& f : table) {
    EXPECT_EQ(integer(call("opendir", f.path)), 0) << show(f.path);
    EXPECT_EQ(integer(call("errno")), f.error) << show(f.path);
  }
  // 260 bytes are taken.
  ASSERT_EQ(mkdir(long_path.substr(0, long_path.size() - 1).c_str(), 0700), 0);
  value handle = call("opendir", post(long_path.substr(0, long_path.size() - 1)));
  EXPECT_NE(integer(handle), 0);
  EXPECT_EQ(integer(call("closedir", handle)), 0);
  for (value wrong : {real(1), num("002")}) {
    EXPECT_TRUE(is_z(call("opendir", wrong)));
    EXPECT_TRUE(is_z(call("readdir", wrong)));
    EXPECT_TRUE(is_z(call("closedir", wrong)));
  }
  EXPECT_TRUE(is_z(call("opendir", leaf("K"))));
  EXPECT_TRUE(is_z(call("readdir", post(dir_))));
  EXPECT_TRUE(is_z(call("closedir", post(dir_))));
}

TEST_F(Directories, TheNullHandle) {
  for (int64_t null : {0, 8}) {
    errno = 0;
    EXPECT_EQ(integer(call("readdir", num(null))), 0);
    EXPECT_EQ(errno, 0);
    EXPECT_EQ(integer(call("closedir", num(null))), -1);
    EXPECT_EQ(integer(call("errno")), 9);
  }
}

}  // namespace
