#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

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

namespace {

// The flattened text as the joins define it, by recursion on small trees:
// a pair's second part is appended to its first part's text as one
// element, a byte's name as the byte.
std::string joined(const cell* c) {
  if (cell_is_leaf(c)) return std::string(reinterpret_cast<const char*>(leaf_bytes(c)), static_cast<size_t>(leaf_size(c)));
  std::string list = joined(cell_left(c)), element = joined(cell_right(c));
  int b = zits_name_byte(reinterpret_cast<const unsigned char*>(element.data()), static_cast<int64_t>(element.size()));
  if (b >= 0) element = std::string(1, static_cast<char>(b));
  list.pop_back();
  return list + element + "]";
}

// Bracket data of every shape that the walk treats apart, small: leaves,
// names appended as bytes, pairs nested in first and second parts, a
// nested pair whose text is a name, texts that are prefixes of others.
std::vector<value> shapes() {
  const std::string spelled = name_b.substr(0, name_b.size() - 1);  // name_b without its last "]"
  std::vector<value> v = {
      L("[]"), L("[a]"), L("[ab]"), L("[a[b]]"), L("[b]"), L("[" + name_b + "]"),
      app(L("[a]"), L(name_b)),
      app(L("[a]"), L("[b]")),
      app(app(L("[]"), L("[]")), L("[x]")),
      app(L("[x]"), app(L("[]"), L("[y]"))),
      app(L("[]"), app(L("[[[[][]][[]]]]"), L("[]"))),  // the inner pair joins to the name of b
      app(L(spelled + "]"), L("[]")),
      app(app(L("[a]"), app(L("[[[[][]][[]]]]"), L("[]"))), L("[c]")),
      app(app(L("[a]"), L(name_a)), L(name_b)),
      app(L("[a]"), app(app(L("[]"), L(name_a)), L("[]"))),
  };
  // Deeper pairs: chains in both parts, nested ten levels.
  value chain = L("[]"), nest = L("[z]");
  for (int i = 0; i < 10; ++i) {
    chain = app(std::move(chain), i % 2 ? L(name_a) : L("[q]"));
    nest = app(L("[]"), std::move(nest));
  }
  v.push_back(chain);
  v.push_back(nest);
  v.push_back(app(chain, nest));
  return v;
}

zits_part read_data(cell* c) {
  if (cell_is_leaf(c)) return {zits_part_kind::text, leaf_bytes(c), leaf_size(c), nullptr, nullptr};
  return {zits_part_kind::pair, nullptr, 0, cell_left(c), cell_right(c)};
}

}  // namespace

// The walk joins every shape as the recursive definition does, and the
// bytes that it calls settled at any step, walked a byte at a time, are
// the final text's.
TEST(ZitsWalk, SettledBytesNeverChange) {
  for (const value& v : shapes()) {
    std::string want = joined(v.c);
    std::string all;
    ASSERT_TRUE(zits_join(v.c, read_data, all));
    EXPECT_EQ(all, want);
    EXPECT_EQ(S(zits_text(v)), want.substr(1, want.size() - 2));
    zits_walk w(v.c, read_data);
    int64_t taken = 0;
    while (w.step(1)) {
      int64_t s = w.settled();
      ASSERT_GE(s, taken) << want;
      ASSERT_LE(s, static_cast<int64_t>(want.size())) << want;
      EXPECT_EQ(w.text.substr(static_cast<size_t>(taken - w.base), static_cast<size_t>(s - taken)),
                want.substr(static_cast<size_t>(taken), static_cast<size_t>(s - taken)))
          << want;
      w.drop(s);  // only settled bytes may be forgotten
      taken = s;
    }
    EXPECT_TRUE(w.done);
    EXPECT_EQ(w.settled(), static_cast<int64_t>(want.size())) << want;
  }
}

// Every pair of shapes compares as its flattened texts do.
TEST(ZitsCompare, AgreesWithTheFlattenedTexts) {
  std::vector<value> all = shapes();
  for (const value& a : all) {
    for (const value& b : all) {
      std::string ta = S(zits_text(a)), tb = S(zits_text(b));
      int want = ta < tb ? -1 : ta > tb ? 1 : 0;  // std::string compares bytes as unsigned char
      int got = zits_compare(a, b);
      EXPECT_EQ((got > 0) - (got < 0), want) << joined(a.c) << " against " << joined(b.c);
    }
  }
}

// A comparison that the first bytes decide flattens nothing of a leaf and
// only a few bytes of data made of parts, however long either is; one
// that reads to the end joins each text once.
TEST(ZitsCompare, JoinsOnlyWhatDecides) {
  const int64_t n = 300000;
  value as = L("[" + std::string(n, 'a') + "]"), bs = L("[" + std::string(n / 2, 'b') + "]");
  value joined_as = app(as, L("[x]"));
  value chain = L("[]");
  for (int64_t i = 0; i < n; ++i) chain = app(std::move(chain), L(name_a));
  struct row {
    const char* what;
    value a, b;
    int sign;
  } rows[] = {
      {"leaf against leaf", as, bs, -1},
      {"pair against leaf", joined_as, bs, -1},
      {"leaf against pair", bs, joined_as, 1},
      {"chain of names against leaf", chain, bs, -1},
      {"pair against pair", joined_as, app(bs, L("[]")), -1},
  };
  for (const row& r : rows) {
    int64_t before = zits_bytes_written();
    int got = zits_compare(r.a, r.b);
    EXPECT_EQ((got > 0) - (got < 0), r.sign) << r.what;
    EXPECT_LE(zits_bytes_written() - before, 1024) << r.what;
  }
  // Equal to the end: each text is joined once, whole.
  value twin = app(L("[" + std::string(n, 'a') + "]"), L("[x]"));
  int64_t before = zits_bytes_written();
  EXPECT_EQ(zits_compare(joined_as, twin), 0);
  EXPECT_LE(zits_bytes_written() - before, 2 * (n + 8));
}

// A bracket leaf that only its appender holds grows in its own block,
// with room ahead: a long loop of appends moves it a logarithmic number of
// times and writes each byte a bounded number of times.  Its text and
// cached length stay those of the joined data.
TEST(Zits, AppendsGrowInPlace) {
  const int64_t n = 100000;
  value z = L("[]");
  int64_t moves = 0, before = zits_bytes_written();
  for (int64_t i = 0; i < n; ++i) {
    cell* c = z.c;
    const char* e = i % 2 ? "[b]" : "a";
    z = zits_append(std::move(z), e, static_cast<int64_t>(std::strlen(e)));
    moves += z.c != c;
  }
  std::string want = "[";
  for (int64_t i = 0; i < n / 2; ++i) want += "a[b]";
  want += "]";
  EXPECT_EQ(leaf_string(z), want);
  EXPECT_EQ(cell_field(z.c), want.size());
  EXPECT_EQ(leaf_bytes(z.c)[leaf_size(z.c)], 0);
  EXPECT_LE(moves, 25);
  EXPECT_LE(zits_bytes_written() - before, 3 * static_cast<int64_t>(want.size()));
}
