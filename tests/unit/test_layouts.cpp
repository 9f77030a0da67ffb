#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/linker/layouts.h"

namespace {

str S(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }
std::string text_of(const str& s) { return std::string(str_view(s)); }

TEST(Layouts, AddFieldSplitsTheGapThatHoldsIt) {
  struct place {
    int64_t size, offset;
    const char* name;
  };
  struct row {
    const char* start;
    std::vector<place> fields;
    const char* out;
  } rows[] = {
      {"[t[[4]]]", {{4, 0, "x"}}, "[t[x[4]]]"},
      {"[t[[16]]]", {{4, 8, "x"}}, "[t[[8]][x[4]][[4]]]"},
      {"[t[[16]]]", {{4, 8, "x"}, {8, 0, "y"}}, "[t[y[8]][x[4]][[4]]]"},
      {"[t[[16]]]", {{4, 12, "x"}, {4, 4, "y"}}, "[t[[4]][y[4]][[4]][x[4]]]"},
      {"[t[[16]]]", {{4, 8, "x"}, {2, 13, "y"}}, "[t[[8]][x[4]][[1]][y[2]][[1]]]"},
      {"[t[[8]]]", {{1, 8, "x"}}, "69"},
      {"[t[[8]]]", {{1, 100, "x"}}, "69"},
      {"[t[a[4]][[4]]]", {{4, 4, "b"}}, "[t[a[4]][b[4]]]"},
      {"[t[[12345]]]", {{5, 12340, "z"}}, "[t[[12340]][z[5]]]"},
  };
  for (const row& r : rows) {
    str text = S(r.start);
    for (const place& p : r.fields) text = layout_add_field(p.size, p.offset, S(p.name), std::move(text));
    EXPECT_EQ(text_of(text), r.out) << r.start;
  }
}

TEST(Layouts, FieldsThatDoNotFitAreConsistencyFailures) {
  // Running past the end of its gap; starting inside a named field.
  EXPECT_DEATH(layout_add_field(8, 4, S("x"), S("[t[[8]]]")), "ASSERTION FAILED:b:4427");
  EXPECT_DEATH(layout_add_field(6, 8, S("x"), S("[t[[8]][[4]][y[4]]]")), "ASSERTION FAILED:b:4427");
  EXPECT_DEATH(layout_add_field(2, 2, S("x"), S("[t[y[4]][[4]]]")), "ASSERTION FAILED:b:4428");
}

TEST(Layouts, TheWholeLayoutText) {
  const std::string expected =
      "[[addrinfo[ai_flags[4]][ai_family[4]][ai_socktype[4]][ai_protocol[4]][ai_addrlen[8]][ai_canonname[8]]"
      "[ai_addr[8]][ai_next[8]]][dirent[d_ino[4]][d_off[4]][d_reclen[2]][[6]][d_namlen[8]][d_type[4]]"
      "[d_name[261]][[7]]][fd_set[[520]]][size_t[[8]]][socklen_t[[4]]][time_t[[8]]]]";
  str t = c_layouts();
  EXPECT_EQ(str_len(t), 272);
  EXPECT_EQ(text_of(t), expected);
}

}  // namespace
