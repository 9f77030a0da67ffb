#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "support/digits64.h"
#include "core/reader/source.h"

namespace {

std::string as_std(const str& s) { return std::string(str_view(s)); }
str S(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

TEST(SourceSqueeze, Table) {
  struct row {
    std::string in, out;
  } rows[] = {
      {"", ""},
      {"   ", ""},
      {"\n \n", ""},
      {"  g   x  ", "g x"},
      {"a\n\nb", "a b"},
      {"a + b", "a+b"},
      {"g ( x )", "g (x)"},
      {"x \\ y", "x\\y"},
      {"a} {b", "a}{b"},
      {"{ a }", "{a}"},
      {"[a  b\n]", "[a  b\n]"},
      {"g [x]", "g [x]"},
      {"a ~b", "a ~b"},
      {"a\r\nb", "a\r b"},  // a carriage return is an ordinary byte
      {"[ [ ] ] x", "[ [ ] ] x"},
      {"(a) (b)", "(a) (b)"},
      {"[x] [y]", "[x] [y]"},
      {"a , b", "a,b"},
      {"a\t b", "a\t b"},
      {"\xc3\xa9 x", "\xc3\xa9 x"},
      {"[a", "[a"},  // unclosed bracket data copies to the end
      {" [a \n ", "[a"},
  };
  for (const auto& r : rows) EXPECT_EQ(as_std(source_squeeze(S(r.in))), r.out) << "[" << r.in << "]";
}

TEST(SourceSqueeze, IsIdempotentOnItsOutput) {
  const char* texts[] = {"  f x  y\n(a , b )  [ c ]\n{ d } e", "a ~ b ! c", "x\\ y \\ z", "[ [ a ] b ] c d"};
  for (const char* t : texts) {
    str once = source_squeeze(str_from_text(t));
    EXPECT_EQ(as_std(source_squeeze(once)), as_std(once)) << t;
  }
}

std::vector<int64_t> drain(poslist l) {
  std::vector<int64_t> v;
  for (auto* n = l.first; n; n = n->next) v.push_back(n->payload);
  poslist_free(l);
  return v;
}

TEST(SourceSeparators, Table) {
  struct row {
    const char* text;
    const char* set;
    std::vector<int64_t> want;
  } rows[] = {
      {"a;(b;c);d", ";", {1, 7}},
      {"x{a;b}y", ";\\{", {1}},
      {"[;]", ";", {}},
      {"", ",", {}},
      {",a,,b,", ",", {0, 2, 3, 5}},
      {"a{b}c{d}e", "{", {1, 5}},
      {"(,)[,]{,},", ",", {9}},
      {"g(x[)]y),z", ",", {8}},  // the ) inside bracket data does not close
  };
  for (const auto& r : rows) EXPECT_EQ(drain(source_separators(str_from_text(r.text), r.set)), r.want) << r.text;
}

TEST(SourceFindTop, Table) {
  struct row {
    int64_t from;
    const char* text;
    const char* set;
    int64_t want;
  } rows[] = {
      {0, "g(~x)~y", "~!$\"`", 5}, {0, "g(~x)", "~!$\"`", -1}, {0, "~x", "~!$\"`", 0},
      {1, "~x~", "~!$\"`", 2},     {3, "~x~", "~!$\"`", -1},   {0, "[~]~", "~", 3},
      {0, "([~])~", "~", 5},       {0, "{(~)}~", "~", 5},      {0, "a{b", "{", 1},
      {0, "a)~", "~", 2},  // a stray closer is stepped over
  };
  for (const auto& r : rows)
    EXPECT_EQ(source_find_top(r.from, str_from_text(r.text), str_from_text(r.set)), r.want) << r.text << " from " << r.from;
}

TEST(SourceDigitText, Table) {
  std::string zero(5, digits64[0]);
  EXPECT_EQ(as_std(digit64_text(0)), zero);
  EXPECT_EQ(as_std(digit64_text((int64_t(1) << 30) - 1)), std::string(5, digits64[63]));
  EXPECT_EQ(as_std(digit64_text(int64_t(1) << 30)), "!!!!!");
  const std::string sixty_four = {digits64[0], digits64[0], digits64[0], digits64[1], digits64[0]};
  EXPECT_EQ(as_std(digit64_text(64)), sixty_four);
  EXPECT_EQ(as_std(digit64_text(5)), "____e");
}

TEST(SourceDigitTextDeath, OutOfRange) {
  EXPECT_DEATH(digit64_text(-1), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(digit64_text((int64_t(1) << 30) + 1), "ASSERTION FAILED:b:[0-9]+");
}

struct temp_file {
  std::string path;
  explicit temp_file(const std::string& bytes) {
    char name[] = "/tmp/vorn_source_XXXXXX";
    int fd = mkstemp(name);
    path = name;
    EXPECT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
  }
  ~temp_file() { unlink(path.c_str()); }
};

TEST(SourceReadFile, KeepsEveryByteAcrossChunks) {
  std::string odd;
  for (int i = 0; i < 9000; ++i) odd.push_back(static_cast<char>(i * 7));  // NULs and CRs included
  for (size_t n : {size_t(0), size_t(4095), size_t(4096), size_t(4097), size_t(9000)}) {
    temp_file f(odd.substr(0, n));
    str out;
    EXPECT_TRUE(source_try_read_file(S(f.path), out));
    EXPECT_EQ(as_std(out), odd.substr(0, n)) << n;
  }
}

TEST(SourceReadFile, TryReadRefusesMissingFilesAndDirectories) {
  str out = str_from_text("untouched");
  EXPECT_FALSE(source_try_read_file(str_from_text("/nonexistent/vorn/file"), out));
  EXPECT_FALSE(source_try_read_file(str_from_text("/tmp"), out));
  EXPECT_EQ(as_std(out), "untouched");
}

TEST(SourceSqueeze, LongTextIsLinear) {
  // A megabyte of short definitions, squeezed and split, in well under a
  // second even in the sanitizer build.
  std::string text = "main";
  while (text.size() < (1u << 20)) text += " ,\n f \\ x \\ g ( x , [ a b ] ) + 1 ";
  str sq = source_squeeze(S(text));
  std::vector<int64_t> cuts = drain(source_separators(sq, ","));
  EXPECT_GT(cuts.size(), 20000u);
}

}  // namespace
