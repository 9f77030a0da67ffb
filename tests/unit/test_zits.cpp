#include <gtest/gtest.h>

#include <string>

#include "core/terms/annotate.h"
#include "core/values/zits.h"
#include "term_text.h"

namespace {

value L(const std::string& t) { return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())); }
value app(value g, value x) { return app_make(std::move(g), std::move(x)); }
std::string S(const str& s) { return std::string(str_view(s)); }
std::string leaf_string(const value& v) { return S(leaf_text(v)); }

const std::string name_a = "[[[]][[][]][[]]]";  // bracket name of the byte a
const std::string name_b = "[[[[][]][[]]][]]";  // bracket name of the byte b

TEST(ZitsText, SplitAndJoin) {
  struct row {
    const char* text;
    int64_t last_open;
    std::string init, last;
  } rows[] = {
      {"[ab]", 2, "[a]", name_b},
      {"[a[bc]]", 2, "[a]", "[bc]"},
      {"[[]]", 1, "[]", "[]"},
      {"[[a][]b]", 6, "[[a][]]", name_b},
      {"[x[[y]z]]", 2, "[x]", "[[y]z]"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(zits_text_last_open(str_from_text(r.text)), r.last_open) << r.text;
    EXPECT_EQ(S(zits_text_init(str_from_text(r.text))), r.init) << r.text;
    EXPECT_EQ(S(zits_text_last(str_from_text(r.text))), r.last) << r.text;
  }
}

TEST(ZitsText, EmptyTextHasNoLastElement) {
  EXPECT_DEATH(zits_text_last_open(str_from_text("[]")), "ASSERTION FAILED:b:[0-9]+");
}

TEST(Zits, MakeEmptinessAndHalves) {
  value m = zits_make(str_from_text("a[b]"));
  EXPECT_EQ(leaf_string(m), "[a[b]]");
  EXPECT_EQ(cell_field(m.c), 6u);
  EXPECT_TRUE(zits_is_empty(L("[]")));
  EXPECT_FALSE(zits_is_empty(L("[[]]")));
  EXPECT_FALSE(zits_is_empty(app(L("[]"), L("[]"))));

  EXPECT_EQ(leaf_string(zits_left(L("[ab]"))), "[a]");
  EXPECT_EQ(leaf_string(zits_rght(L("[ab]"))), name_b);
  value l = L("[a]"), r = L("[b]");
  value pair = app(l, r);
  EXPECT_EQ(zits_left(pair).c, l.c);
  EXPECT_EQ(zits_rght(pair).c, r.c);
  EXPECT_DEATH(zits_left(L("[]")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(zits_rght(L("[]")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(zits_is_empty(L("K1")), "ASSERTION FAILED:b:[0-9]+");
}

TEST(Zits, FlattenAndText) {
  struct row {
    const char* what;
    value v;
    std::string flat;
  } rows[] = {
      {"leaf", L("[ab]"), "[ab]"},
      {"group appended", app(L("[a]"), L("[b]")), "[a[b]]"},
      {"name appended as its byte", app(L("[a]"), L(name_b)), "[ab]"},
      {"chain", app(app(L("[]"), L("[]")), L("[x]")), "[[][x]]"},
      {"nested pair as element", app(L("[x]"), app(L("[]"), L("[y]"))), "[x[[y]]]"},
      {"nested pair that joins to a name", app(L("[]"), app(L("[[[[][]][[]]]]"), L("[]"))), "[b]"},
  };
  for (auto& r : rows) {
    value f = zits_flatten(r.v);
    ASSERT_TRUE(cell_is_leaf(f)) << r.what;
    EXPECT_EQ(leaf_string(f), r.flat) << r.what;
    EXPECT_EQ(cell_field(f.c), r.flat.size()) << r.what;
    EXPECT_EQ(S(zits_text(r.v)), r.flat.substr(1, r.flat.size() - 2)) << r.what;
  }
  value leaf = L("[q]");
  EXPECT_EQ(zits_flatten(leaf).c, leaf.c);
  EXPECT_EQ(S(zits_text(L("[]"))), "");
}

TEST(Zits, JTree) {
  struct row {
    value v;
    const char* tree;
  } rows[] = {
      {L("[]"), "K"},
      {L("[[]]"), "((J K) K)"},
      {L("[[][]]"), "((J ((J K) K)) K)"},
      {L("[[[]]]"), "((J K) ((J K) K))"},
      {app(L("[]"), L("[]")), "((J K) K)"},
      {app(L("[[]]"), L("[]")), "((J ((J K) K)) K)"},
  };
  for (auto& r : rows) EXPECT_EQ(term_text(zits_to_jtree(r.v)), r.tree) << r.tree;
  // A bare byte is the J tree of its name.
  EXPECT_EQ(term_text(zits_to_jtree(L("[a]"))), term_text(zits_to_jtree(L("[" + name_a + "]"))));
}

TEST(Zits, Pack) {
  const std::string spelled_b = name_b;  // a group that spells a name counts as one
  struct row {
    const char* what;
    value v;
    const char* packed;
  } rows[] = {
      {"empty", L("[]"), "[]"},
      {"ends in a name", L("[ab]"), "[ab]"},
      {"group before the last name", L("[[x]b]"), "[[x]b]"},
      {"groups after no name", L("[[x][y]]"), "(([] [x]) [y])"},
      {"groups after the last name", L("[a[x]b[y][z]]"), "(([a[x]b] [y]) [z])"},
      {"packing recurses into groups", L("[[[x]]]"), "([] ([] [x]))"},
      {"spelled name", L("[[x]" + spelled_b + "[y]]"), "([[x][[[[][]][[]]][]]] [y])"},
      {"application is flattened first", app(app(L("[a]"), L("[x]")), L(name_b)), "[a[x]b]"},
      {"application ending in a group", app(L("[a]"), L("[[y]]")), "([a] ([] [y]))"},
  };
  for (auto& r : rows) EXPECT_EQ(term_text(zits_pack(r.v)), r.packed) << r.what;
  value leaf = L("[ab]");
  EXPECT_EQ(zits_pack(leaf).c, leaf.c);  // already packed: the leaf itself
  value packed = zits_pack(L("[[x][y]]"));
  EXPECT_TRUE(value_is_zits(packed));
}

TEST(Zits, Size) {
  struct row {
    value v;
    int64_t size;
  } rows[] = {
      {L("[ab]"), 4},
      {L("[]"), 2},
      {app(L("[a]"), L("[b]")), 6},
      {app(L("[a]"), L(name_b)), 19},
      {app(app(L("[]"), L("[]")), app(L("[]"), L("[x]"))), 9},
  };
  for (auto& r : rows) EXPECT_EQ(zits_size(r.v), r.size);
}

// Bracket data built by appending ten million elements one at a time: a
// left-nested chain that every operation walks without native recursion.
TEST(ZitsDeep, TenMillionAppends) {
  constexpr int64_t n = 10'000'000;
  value elem = L("[x]");
  value chain = L("[]");
  for (int64_t i = 0; i < n; ++i) chain = app(std::move(chain), elem);
  EXPECT_EQ(zits_size(chain), 2 + 3 * n);
  str text = zits_text(chain);
  ASSERT_EQ(str_len(text), 3 * n);
  EXPECT_EQ(std::string(str_chars(text), 6), "[x][x]");
  value flat = zits_flatten(chain);
  EXPECT_EQ(leaf_size(flat), 2 + 3 * n);
  value last = zits_rght(chain);
  EXPECT_EQ(last.c, elem.c);
}

TEST(ZitsDeep, HundredThousandLevels) {
  constexpr int64_t depth = 100'000;
  std::string nested = std::string(depth, '[') + "x" + std::string(depth, ']');
  value leaf = L(nested);
  value tree = zits_to_jtree(leaf);
  value back_again = zits_pack(leaf);
  // Packing wraps every level but the innermost in its own application.
  int64_t levels = 0;
  value p = back_again;
  while (!cell_is_leaf(p)) {
    p = value_right(p);
    ++levels;
  }
  EXPECT_EQ(levels, depth - 1);
  EXPECT_EQ(leaf_string(p), "[x]");
  // Nesting built from applications: ([] ([] ... ([] [x]))).
  value built = L("[x]");
  for (int64_t i = 1; i < depth; ++i) built = app(L("[]"), std::move(built));
  EXPECT_EQ(leaf_string(zits_flatten(built)), nested);
  EXPECT_EQ(zits_size(built), 3 + 2 * (depth - 1));
}

}  // namespace
