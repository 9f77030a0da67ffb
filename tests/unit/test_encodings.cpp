#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/values/encodings.h"
#include "term_text.h"

namespace {

value L(const char* t) { return leaf_from_cstr(t); }
value pair(const char* head, value a, value b) { return apply2(L(head), std::move(a), std::move(b)); }

// A depth-3 tree of pairs over eight given leaves, leftmost first.
value tree8(const char* head, const std::vector<value>& leaves) {
  std::vector<value> level = leaves;
  while (level.size() > 1) {
    std::vector<value> up;
    for (size_t k = 0; k < level.size(); k += 2) up.push_back(pair(head, level[k], level[k + 1]));
    level = up;
  }
  return level[0];
}

// The byte tree of b: pair heads `head`, bit leaves `one` and "H".
value byte_tree(const char* head, const char* one, unsigned b) {
  std::vector<value> bits;
  for (int k = 0; k < 8; ++k) bits.push_back(L((b >> k) & 1 ? one : "H"));
  return tree8(head, bits);
}
value jbyte(unsigned b) { return byte_tree("J", "I", b); }
value vbyte(unsigned b) { return byte_tree("V", "K", b); }
value vword(uint64_t w) {
  std::vector<value> bytes;
  for (int k = 0; k < 8; ++k) bytes.push_back(vbyte((w >> (8 * k)) & 0xff));
  return tree8("V", bytes);
}

TEST(Terms, Words) {
  EXPECT_TRUE(vword_is(vword(1)));
  EXPECT_FALSE(vword_is(vbyte(1)));
  EXPECT_FALSE(vword_is(tree8("J", {vbyte(1), vbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0)})));
  EXPECT_FALSE(vword_is(tree8("V", {vbyte(1), vbyte(0), jbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0)})));
  str one = vword_bytes(vword(0x3ff0000000000000));  // the double 1.0
  EXPECT_EQ(std::string(str_view(one)), std::string("\0\0\0\0\0\0\xf0\x3f", 8));
  // The word 1: its only "K" is the leftmost bit leaf.
  value w = vword(1);
  value v = w;
  while (!cell_is_leaf(v)) v = value_right(value_left(v));
  EXPECT_TRUE(leaf_is(v, "K"));
  EXPECT_DEATH(vword_bytes(tree8("V", {vbyte(1), vbyte(0), jbyte(0), vbyte(0), vbyte(0), vbyte(0), vbyte(0),
                                        vbyte(0)})),
               "ASSERTION FAILED:b:[0-9]+");
}

TEST(Terms, Jbytes) {
  struct row {
    const char* what;
    value v;
    bool is;
    std::string text;
  } rows[] = {
      {"K", L("K"), true, ""},
      {"H", L("H"), false, ""},
      {"lone jbyte", jbyte('q'), true, "q"},
      {"pair of empties", pair("J", L("K"), L("K")), true, ""},
      {"list", pair("J", jbyte('a'), pair("J", jbyte('b'), L("K"))), true, "ab"},
      {"any tree of pairs", pair("J", pair("J", jbyte('a'), jbyte('b')), pair("J", L("K"), jbyte(0))), true,
       std::string("ab\0", 3)},
      {"V pair", pair("V", L("K"), L("K")), false, ""},
      {"bad leaf inside", pair("J", jbyte('a'), pair("J", L("Z"), L("K"))), false, ""},
  };
  for (auto& r : rows) {
    EXPECT_EQ(jbytes_is(r.v), r.is) << r.what;
    if (r.is) {
      EXPECT_EQ(std::string(str_view(jbytes_text(r.v))), r.text) << r.what;
    }
  }
}

TEST(Terms, JlistToZits) {
  struct row {
    value v;
    const char* zits;
  } rows[] = {
      {L("K"), "[]"},
      {L("H"), "Z"},
      {pair("J", L("K"), L("K")), "[[]]"},
      {pair("J", pair("J", L("K"), L("K")), L("K")), "[[][]]"},
      {pair("J", L("K"), pair("J", L("K"), L("K"))), "[[[]]]"},
      {pair("V", L("K"), L("K")), "Z"},
      {pair("J", pair("J", L("K"), L("Z")), L("K")), "Z"},
      {pair("J", L("K"), L("Z")), "Z"},
      {app_make(L("J"), L("K")), "Z"},
  };
  for (auto& r : rows) EXPECT_EQ(term_text(jlist_to_zits(r.v)), r.zits) << r.zits;
}

TEST(Terms, JTreeOfANameGivesItsByte) {
  // ((J K) name-of-a), written as the J tree of [[[]][[][]][[]]].
  value k = L("K");
  auto J = [](value a, value b) { return pair("J", std::move(a), std::move(b)); };
  value one = J(k, k);                                 // [[]]
  value two = J(J(k, k), k);                           // [[][]]
  value name_a = J(J(J(k, one), two), one);            // [[[]][[][]][[]]]
  EXPECT_EQ(term_text(jlist_to_zits(J(k, name_a))), "[a]");
}

TEST(TermsDeep, LongListsUseNoDeepRecursion) {
  constexpr int64_t n = 1'000'000;
  value list = L("K");
  value byte = jbyte('x');
  for (int64_t i = 0; i < n; ++i) list = pair("J", byte, std::move(list));
  EXPECT_TRUE(jbytes_is(list));
  EXPECT_EQ(str_len(jbytes_text(list)), n);
  value tree = L("K");
  value elem = pair("J", L("K"), L("K"));
  for (int64_t i = 0; i < n; ++i) tree = pair("J", std::move(tree), elem);
  value z = jlist_to_zits(tree);
  EXPECT_EQ(leaf_size(z), 2 + 4 * n);
}

}  // namespace
