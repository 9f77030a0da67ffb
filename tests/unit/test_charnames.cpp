#include <gtest/gtest.h>

#include <unistd.h>

#include <set>
#include <string>

#include "core/values/charnames.h"

namespace {

std::string as_std(const str& s) { return std::string(str_view(s)); }

TEST(CharIsOp, ExactlyTheTwentyTwoBytes) {
  const std::string ops = "\n #%&'*+,-./:;<=>?@\\^|";
  int count = 0;
  for (int c = 0; c < 256; ++c) {
    bool want = ops.find(static_cast<char>(c)) != std::string::npos && c != 0;
    EXPECT_EQ(char_is_op(static_cast<unsigned char>(c)), want) << c;
    count += want;
  }
  EXPECT_EQ(count, 22);
  for (unsigned char c : std::string("!$([_`{~aZ0")) EXPECT_FALSE(char_is_op(c)) << c;
}

TEST(SourceCharCode, Modes) {
  EXPECT_EQ(source_char_code(2, 'q'), 17);
  EXPECT_EQ(source_char_code(2, 'Q'), 17);
  EXPECT_EQ(source_char_code(2, 'J'), 0);
  EXPECT_EQ(source_char_code(2, ','), 10);
  EXPECT_EQ(source_char_code(2, '_'), 32);
  EXPECT_EQ(source_char_code(2, '~'), 127);
  EXPECT_EQ(source_char_code(2, '!'), 128);
  EXPECT_EQ(source_char_code(2, '?'), 150);
  EXPECT_EQ(source_char_code(2, '9'), 160);
  EXPECT_EQ(source_char_code(2, ']'), 255);
  EXPECT_EQ(source_char_code(1, 'a'), 225);
  for (int8_t mode : {1, 2, 3}) {
    EXPECT_EQ(source_char_code(mode, ' '), ' ');
    EXPECT_EQ(source_char_code(mode, '\n'), '\n');
  }
  for (int c = 0; c < 256; ++c) EXPECT_EQ(source_char_code(3, static_cast<uint8_t>(c)), c);
}

TEST(SourceCharCodeDeath, UnknownCharacterInModeTwo) {
  for (uint8_t c : {uint8_t(127), uint8_t(200), uint8_t(5)})
    EXPECT_DEATH(
        {
          dup2(2, 1);  // the REDVFAIL line goes to descriptor 1
          source_char_code(2, c);
        },
        "REDVFAIL: nopqchar\nASSERTION FAILED:b:[0-9]+");
}

TEST(IntSqrt, Table) {
  struct row {
    uint64_t v, root;
  } rows[] = {{0, 0}, {1, 1}, {3, 1}, {4, 2}, {675, 25}, {676, 26}, {UINT64_MAX, 4294967295u}, {(uint64_t(1) << 62), uint64_t(1) << 31}};
  for (const auto& r : rows) EXPECT_EQ(int_sqrt(r.v), r.root) << r.v;
  for (uint64_t v = 0; v < 5000; ++v) {
    uint64_t k = int_sqrt(v);
    EXPECT_TRUE(k * k <= v && (k + 1) * (k + 1) > v) << v;
  }
}

TEST(BracketTree, SmallNumbersAndBijection) {
  const char* small[] = {"[]", "[[]]", "[[][]]", "[[[]]]", "[[[]][]]", "[[][][]]", "[[[][]]]"};
  for (uint64_t n = 0; n < 7; ++n) EXPECT_EQ(as_std(bracket_tree(n)), small[n]) << n;
  EXPECT_EQ(as_std(bracket_tree(9)), "[[[][]][][]]");
  EXPECT_EQ(as_std(bracket_tree(10)), "[[][[]]]");
  EXPECT_EQ(str_len(bracket_tree(676)), 32);
  std::set<std::string> seen;
  for (uint64_t n = 0; n < 677; ++n) seen.insert(as_std(bracket_tree(n)));
  EXPECT_EQ(seen.size(), 677u);
  EXPECT_DEATH(bracket_tree(677), "ASSERTION FAILED:b:[0-9]+");
}

TEST(Charnames, TwoWayMapOfEveryByteButTheSquareBrackets) {
  strmap& names = charnames_get();
  EXPECT_EQ(&names, &charnames_get());
  int entries = 0;
  std::set<std::string> bytes;
  std::set<size_t> lengths;
  for (strmap_node* it = names.begin(); it;) {
    strmap_node* n = tree_next(it);
    ++entries;
    std::string key = as_std(n->key), val = as_std(n->val);
    if (key.size() == 1) {
      bytes.insert(key);
      lengths.insert(val.size());
      // The name maps back to the byte.
      EXPECT_EQ(as_std(names.at(n->val)), key);
    } else {
      EXPECT_EQ(val.size(), 1u);
      EXPECT_EQ(as_std(names.at(n->val)), key);
    }
    EXPECT_NE(val, "[");
    EXPECT_NE(val, "]");
  }
  EXPECT_EQ(entries, 508);
  EXPECT_EQ(bytes.size(), 254u);
  EXPECT_FALSE(bytes.count("["));
  EXPECT_FALSE(bytes.count("]"));
  EXPECT_EQ(lengths, (std::set<size_t>{12, 14, 16, 18, 20, 22, 24}));

  struct row {
    std::string byte, name;
  } rows[] = {
      {"a", "[[[]][[][]][[]]]"},
      {" ", "[[][[][]][[]]]"},
      {std::string(1, '\0'), "[[[[]][[]]][[][]][][]]"},
      {"\n", as_std(bracket_tree(390))},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(as_std(names.at(str_from_bytes(r.byte.data(), 1))), r.name) << int(r.byte[0]);
    EXPECT_EQ(as_std(names.at(str_from_bytes(r.name.data(), static_cast<int64_t>(r.name.size())))), r.byte);
  }
}

}  // namespace
