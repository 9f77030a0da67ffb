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

// The jbyte of 0x5a with the leaf at one position replaced.
value jbyte_with(int leaf, value replacement) {
  std::vector<value> bits;
  for (int k = 0; k < 8; ++k) bits.push_back(L((0x5a >> k) & 1 ? "I" : "H"));
  bits[static_cast<size_t>(leaf)] = std::move(replacement);
  return tree8("J", bits);
}

TEST(Terms, ByteShapes) {
  struct row {
    const char* what;
    value v;
    bool jbyte, vbyte;
  } rows[] = {
      {"jbyte", jbyte(0x5a), true, false},
      {"vbyte", vbyte(0x5a), false, true},
      {"all-H tree is both", byte_tree("J", "H", 0), true, false},
      {"K bit in a jbyte", jbyte_with(3, L("K")), false, false},
      {"I bit in a vbyte", byte_tree("V", "I", 1), false, false},
      {"application as a bit", jbyte_with(7, app_make(L("I"), L("I"))), false, false},
      {"V head inside a jbyte", pair("J", pair("V", pair("J", L("H"), L("H")), pair("J", L("H"), L("H"))),
                                     pair("J", pair("J", L("H"), L("H")), pair("J", L("H"), L("H")))),
       false, false},
      {"inner leaf", pair("J", L("I"), L("H")), false, false},
      {"head tested by first byte only", byte_tree("Jx", "I", 7), true, false},
      {"a leaf", L("K"), false, false},
  };
  for (auto& r : rows) {
    EXPECT_EQ(jbyte_is(r.v), r.jbyte) << r.what;
    EXPECT_EQ(vbyte_is(r.v), r.vbyte) << r.what;
  }
  // The all-H V tree is a vbyte (of 0).
  EXPECT_TRUE(vbyte_is(byte_tree("V", "H", 0)));
}

TEST(Terms, ByteValues) {
  for (unsigned b : {0u, 1u, 128u, 255u, 0x5au}) {
    EXPECT_EQ(jbyte_value(jbyte(b)), b);
    EXPECT_EQ(vbyte_value(vbyte(b)), b);
  }
  // jbyte_value does not test the heads and counts only "I" leaves.
  EXPECT_EQ(jbyte_value(byte_tree("V", "I", 0x81)), 0x81);
  EXPECT_EQ(jbyte_value(jbyte_with(1, L("K"))), 0x58);
  EXPECT_EQ(jbyte_value(jbyte_with(3, app_make(L("I"), L("I")))), 0x52);
  EXPECT_DEATH(jbyte_value(pair("J", L("I"), L("H"))), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(vbyte_value(jbyte(3)), "ASSERTION FAILED:b:[0-9]+");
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
