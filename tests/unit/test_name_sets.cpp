#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/linker/name_sets.h"
#include "term_text.h"

namespace {

using names = std::vector<std::string>;

value name_leaf(const std::string& n) { return leaf_from_bytes(n.data(), static_cast<int64_t>(n.size())); }

// A set built node by node, in the order given (which must be ascending).
value set_of(const names& ns) {
  value s = name_set_empty();
  for (size_t i = ns.size(); i-- > 0;) s = app_make(name_leaf(ns[i]), std::move(s));
  return s;
}

names names_of(const value& set) {
  names out;
  cell* s = set.c;
  for (; !cell_is_leaf(s); s = cell_right(s)) out.push_back(std::string(str_view(leaf_text(value_of(cell_left(s))))));
  EXPECT_EQ(std::string(str_view(leaf_text(value_of(s)))), "()");
  return out;
}

// The cell after the first k nodes of a set.
cell* tail_after(const value& set, size_t k) {
  cell* s = set.c;
  for (size_t i = 0; i < k; ++i) s = cell_right(s);
  return s;
}

TEST(NameSets, MembershipRemovalInsertionAndCounts) {
  struct row {
    names set;
    std::string name;
    bool has;
    names removed, inserted;
  } rows[] = {
      {{}, "a", false, {}, {"a"}},
      {{"a", "b"}, "ab", false, {"a", "b"}, {"a", "ab", "b"}},
      {{"Z", "a"}, "_", false, {"Z", "a"}, {"Z", "_", "a"}},
      {{"a", "b", "c"}, "b", true, {"a", "c"}, {"a", "b", "c"}},
      {{"a", "b", "c"}, "a", true, {"b", "c"}, {"a", "b", "c"}},
      {{"a", "b", "c"}, "c", true, {"a", "b"}, {"a", "b", "c"}},
      {{"b", "c"}, "a", false, {"b", "c"}, {"a", "b", "c"}},
      {{"b", "c"}, "d", false, {"b", "c"}, {"b", "c", "d"}},
      {{"go"}, "g", false, {"go"}, {"g", "go"}},
  };
  for (const row& r : rows) {
    value s = set_of(r.set);
    EXPECT_EQ(name_set_count(s), r.set.size());
    EXPECT_EQ(name_set_has(s, name_leaf(r.name)), r.has) << r.name;
    value inserted = name_set_insert(s, name_leaf(r.name));
    EXPECT_EQ(names_of(inserted), r.inserted) << r.name;
    // Nothing to change: the very set; otherwise the nodes behind the
    // insertion are the given set's own.
    size_t at = 0;
    while (at < r.set.size() && r.set[at] < r.name) ++at;
    if (r.has) {
      EXPECT_EQ(inserted.c, s.c) << r.name;
    } else {
      EXPECT_EQ(tail_after(inserted, at + 1), tail_after(s, at)) << r.name;
    }
  }
  EXPECT_EQ(name_set_count(name_set_empty()), 0u);
}

TEST(NameSets, Analyses) {
  program_load_prelude();
  struct row {
    const char* term;
    names free, bound, letters;
  } rows[] = {
      {"a\\a c", {"c"}, {}, {"a"}},
      {"a{a}a", {"a"}, {}, {"a"}},  // the value part lies outside the binding
      {"a\\a+b", {"+", "b"}, {}, {"a"}},
      {"a\\go\\go a", {}, {"go"}, {"a"}},
      {"[+]\\a+1", {"a"}, {"[+]"}, {}},  // the bracketed binder binds the bare name
      {"go{1}go(x\\go x)", {}, {"go"}, {"x"}},
      {"(go\\go)go", {"go"}, {"go"}, {}},
      {"f(g 1)(f 2)", {"f", "g"}, {}, {}},
      {"A\\B A", {"B"}, {"A"}, {}},
      {"7", {}, {}, {}},
      {"[abc]", {}, {}, {}},
      {"x", {"x"}, {}, {}},
  };
  for (const row& r : rows) {
    value t = term_of(r.term);
    EXPECT_EQ(names_of(name_set_free(t)), r.free) << r.term;
    EXPECT_EQ(names_of(name_set_bound(t)), r.bound) << r.term;
    EXPECT_EQ(names_of(name_set_bound_letters(t)), r.letters) << r.term;
  }
}

// The analyses walk terms as deep as program text makes them.
TEST(NameSets, DeepTerms) {
  value deep = leaf_from_cstr("x");
  for (int i = 0; i < 1000000; ++i) deep = app_make(leaf_from_cstr("g"), std::move(deep));
  deep = apply2(leaf_from_cstr("\\"), leaf_from_cstr("go"), std::move(deep));
  EXPECT_EQ(names_of(name_set_free(deep)), (names{"g", "x"}));
  EXPECT_EQ(names_of(name_set_bound(deep)), names{"go"});
}

}  // namespace
