#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "support/fields.h"
#include "support/rope.h"

namespace {

std::string text_of(const str& s) { return std::string(str_view(s)); }
str S(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

int64_t leaf_count(const rope_node* n) {
  if (!n) return 0;
  if (!n->left) return 1;
  return leaf_count(n->left) + leaf_count(n->right);
}

str read_out(rope* r) {
  str s = str_sized(rope_length(*r));
  EXPECT_EQ(rope_flatten(s, *r, 0), str_len(s));
  rope_free(r);
  EXPECT_EQ(*r, nullptr);
  return s;
}

TEST(Rope, ReadsOutAsThePlainConcatenation) {
  std::mt19937 rng(3);
  for (int round = 0; round < 200; ++round) {
    rope r = nullptr;
    std::string expected;
    int pieces = static_cast<int>(rng() % 300);
    for (int i = 0; i < pieces; ++i) {
      std::string piece(rng() % 4, '\0');  // empty pieces and NUL bytes too
      for (char& c : piece) c = static_cast<char>(rng() % 3 ? 'a' + rng() % 26 : 0);
      if (rng() % 5 == 0 && !piece.empty()) {
        rope_add_char(&r, static_cast<unsigned char>(piece[0]));
        piece.resize(1);
      } else {
        r = rope_add(r, S(piece));
      }
      expected += piece;
    }
    EXPECT_EQ(rope_length(r), static_cast<int64_t>(expected.size()));
    if (r) {
      EXPECT_EQ(text_of(read_out(&r)), expected) << round;
    }
  }
}

TEST(Rope, LeftSubtreeIsPerfectAfterEachAddition) {
  rope r = nullptr;
  EXPECT_EQ(rope_length(r), 0);
  r = rope_add(r, S("1"));
  EXPECT_EQ(r->left, nullptr);  // one piece: the root is its leaf
  const int64_t left_leaves[] = {0, 0, 1, 2, 2, 4, 4, 4, 4};
  for (int n = 2; n <= 8; ++n) {
    r = rope_add(r, S(std::to_string(n)));
    if (n == 2 || n == 3 || n == 4 || n == 5 || n == 8) {
      EXPECT_EQ(leaf_count(r->left), left_leaves[n]) << n;
    }
  }
  EXPECT_EQ(text_of(read_out(&r)), "12345678");
  rope z = nullptr;
  rope_add_char(&z, 0);
  str zs = read_out(&z);
  EXPECT_EQ(str_len(zs), 1);
  EXPECT_EQ(str_at(zs, 0), 0u);
}

poslist positions(std::initializer_list<int64_t> ps) {
  poslist l;
  for (int64_t p : ps) l.push_back(p);
  return l;
}

TEST(Fields, ForwardAndBackwardSlicing) {
  str t = S("a,b,,c");
  poslist l = positions({1, 3, 4});
  EXPECT_EQ(text_of(field_first(l, t)), "a");
  EXPECT_EQ(l.size(), 3);
  std::vector<std::string> got;
  while (!l.empty()) got.push_back(text_of(field_next(l, t)));
  EXPECT_EQ(got, (std::vector<std::string>{"b", "", "c"}));

  l = positions({1, 3, 4});
  got.clear();
  while (!l.empty()) got.push_back(text_of(field_after_match(l, t)));
  EXPECT_EQ(got, (std::vector<std::string>{"", "b", "a"}));

  l = positions({1});
  EXPECT_EQ(text_of(field_next(l, S("a,"))), "");  // a text ending in a separator
  EXPECT_EQ(text_of(field_first(l, S("whole"))), "whole");

  // After a bracket group, the field starts behind its closer.
  str g = S("f(a,b)+c");
  l = positions({1, 6});
  EXPECT_EQ(text_of(field_after_match(l, g)), "");
  poslist_free(l);
  l = positions({0, 6});
  EXPECT_EQ(text_of(field_after_match(l, g)), "(a,b)");
  poslist_free(l);
  EXPECT_TRUE(l.empty());
}

TEST(Fields, MatchingBrackets) {
  struct row {
    const char* text;
    int64_t at, match;
  } rows[] = {
      {"g(x[)]y)", 1, 7}, {"g(x[)]y)", 7, 1}, {"g(x[)]y)", 5, 3}, {"g(x[)]y)", 3, 5},
      {"({})", 0, 3},     {"({})", 1, 2},     {"({})", 3, 0},     {"[(]", 0, 2},
      {"[[a]b]", 0, 5},   {"ab", 1, 1},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(source_match_bracket(str_from_text(r.text), r.at), r.match) << r.text << " at " << r.at;
  }
}

using FieldsDeathTest = ::testing::Test;

TEST_F(FieldsDeathTest, EmptyListsAndPositionsOutsideTheTextFail) {
  poslist l;
  EXPECT_DEATH(l.pop_front(), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(l.pop_back(), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(l.front(), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(l.back(), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(field_next(l, S("a,b")), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(field_after_match(l, S("a,b")), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(source_match_bracket(S("()"), 2), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(source_match_bracket(S("()"), -1), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
