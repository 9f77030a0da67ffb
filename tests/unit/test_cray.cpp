#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/terms/annotate.h"
#include "core/values/cray.h"
#include "term_text.h"

namespace {

value L(const char* t) { return leaf_from_cstr(t); }

// An array of the given values; a "U" leaf makes an empty slot.
value array_of(std::vector<value> xs) {
  value c = cray_make_empty(0);
  for (auto& x : xs) c = cray_push_back(std::move(c), std::move(x));
  return c;
}

using strings = std::vector<std::string>;

strings texts(const value& c) {
  strings out;
  for (int64_t i = 0; i < cray_count(c); ++i) out.push_back(term_text(cray_get(c, i)));
  return out;
}

TEST(Cray, LayoutIsHeaderTagAndUnalignedSlots) {
  value x = L("x");
  value c = array_of({x, L("U")});
  EXPECT_EQ(leaf_tag(c), '\n');
  EXPECT_EQ(cell_field(c.c), 2u);
  EXPECT_EQ(cell_count(c.c), 1u);
  EXPECT_EQ(leaf_size(c), 17);
  cell* slot0;
  std::memcpy(&slot0, leaf_bytes(c.c) + 1, 8);  // right after the tag byte
  EXPECT_EQ(slot0, x.c);
  EXPECT_EQ(cray_slot(c.c, 1), nullptr);
  EXPECT_EQ(cell_count(x.c), 2u);
}

TEST(Cray, EmptySlotReadsAsANewZ) {
  value x = L("x");
  value c = array_of({x, L("U")});
  value a = cray_get(c, 1), b = cray_get(c, 1);
  EXPECT_TRUE(leaf_is(a, "Z"));
  EXPECT_NE(a.c, b.c);
  EXPECT_EQ(cray_get(c, 0).c, x.c);
}

TEST(Cray, BuildingNewArrays) {
  struct row {
    const char* what;
    value result;
    strings elements;
  } rows[] = {
      {"push back", cray_push_back(array_of({L("a")}), L("b")), {"a", "b"}},
      {"push front", cray_push_front(L("b"), array_of({L("a")})), {"b", "a"}},
      {"push back U", cray_push_back(array_of({L("a")}), L("U")), {"a", "Z"}},
      {"push front U", cray_push_front(L("U"), array_of({L("a")})), {"Z", "a"}},
      {"concat", cray_concat(array_of({L("a"), L("U")}), array_of({L("c")})), {"a", "Z", "c"}},
      {"concat of empties", cray_concat(array_of({}), array_of({})), {}},
      {"U is tested by its first byte", cray_push_back(array_of({}), L("Ux")), {"Z"}},
      {"applications are stored", cray_push_back(array_of({}), app_make(L("U"), L("x"))), {"(U x)"}},
  };
  for (auto& r : rows) {
    ASSERT_TRUE(cray_is(r.result)) << r.what;
    EXPECT_EQ(texts(r.result), r.elements) << r.what;
  }
}

TEST(Cray, ConcatWithItselfAddsTwoReferencesPerElement) {
  value x = L("x");
  value c = array_of({x, L("U")});
  value d = cray_concat(c, c);
  EXPECT_EQ(cray_count(d), 4);
  EXPECT_EQ(cell_count(x.c), 4u);  // x, c's slot, d's two slots
  d = L("I");
  EXPECT_EQ(cell_count(x.c), 2u);
}

TEST(Cray, SetInPlace) {
  value x = L("x"), y = L("y");
  value c = array_of({x});
  cray_set(c, 0, x);  // the element already there stays alive
  EXPECT_EQ(cray_get(c, 0).c, x.c);
  EXPECT_EQ(cell_count(x.c), 2u);
  cray_set(c, 0, y);
  EXPECT_EQ(cell_count(x.c), 1u);
  EXPECT_EQ(cray_get(c, 0).c, y.c);
  cray_set(c, 0, L("U"));
  EXPECT_EQ(cell_count(y.c), 1u);
  EXPECT_EQ(cray_slot(c.c, 0), nullptr);
  // The only reference to an element is the slot's: storing it again keeps it.
  value z = L("z");
  cray_set(c, 0, z);
  cell* zc = z.c;
  z = L("I");
  cray_set(c, 0, value_of(zc));
  EXPECT_EQ(cell_count(zc), 1u);
  EXPECT_TRUE(leaf_is(cray_get(c, 0), "z"));
}

TEST(Cray, CloneSharesElementsButNotSlots) {
  value x = L("x");
  value c = array_of({x, L("y")});
  value_annotate(c.c);  // annotation bits are copied with the header
  value d = cray_clone(c);
  EXPECT_NE(d.c, c.c);
  EXPECT_EQ(cell_count(d.c), 1u);
  EXPECT_EQ(d.c->header & ~cell_count_mask, c.c->header & ~cell_count_mask);
  EXPECT_EQ(cell_count(x.c), 3u);
  cray_set(d, 0, L("w"));
  EXPECT_EQ(texts(c), (strings{"x", "y"}));
  EXPECT_EQ(texts(d), (strings{"w", "y"}));
  c = L("I");  // releasing the original keeps every element of the copy
  EXPECT_EQ(texts(d), (strings{"w", "y"}));
  EXPECT_EQ(cell_count(x.c), 1u);
}

TEST(Cray, ToList) {
  EXPECT_EQ(term_text(cray_to_list(array_of({}))), "K");
  EXPECT_EQ(term_text(cray_to_list(array_of({L("x")}))), "((J x) K)");
  EXPECT_EQ(term_text(cray_to_list(array_of({L("x"), L("U"), L("y")}))), "((J x) ((J Z) ((J y) K)))");
}

TEST(Cray, GrowingPastTheCountLimitGivesZ) {
  // A header that claims the largest count; the growing operations refuse
  // before they read a slot.
  value big(cell_array_alloc(0));
  cell_retain(big.c);
  cell_field_store(big.c, static_cast<uint64_t>(cray_max_count));
  EXPECT_TRUE(leaf_is(cray_push_back(big, L("x")), "Z"));
  EXPECT_TRUE(leaf_is(cray_push_front(L("x"), big), "Z"));
  EXPECT_TRUE(leaf_is(cray_concat(big, cray_make_empty(1)), "Z"));
  EXPECT_TRUE(leaf_is(cray_append(big, L("x")), "Z"));
  cell_field_store(big.c, 0);  // no slots to release
}

// An array that only its appender holds grows in its own block, with room
// ahead: a long loop of appends moves it a logarithmic number of times and
// copies each slot a bounded number of times, and every element keeps one
// reference per slot that holds it.
TEST(Cray, AppendsGrowInPlace) {
  const int64_t n = 100000;
  value x = L("x");
  value c = cray_make_empty(0);
  int64_t moves = 0, before = cray_slots_copied();
  for (int64_t i = 0; i < n; ++i) {
    cell* had = c.c;
    c = cray_append(std::move(c), i % 3 == 2 ? L("U") : x);
    moves += c.c != had;
  }
  EXPECT_EQ(cray_count(c), n);
  EXPECT_LE(moves, 25);
  EXPECT_LE(cray_slots_copied() - before, 2 * n);
  for (int64_t i = 0; i < n; ++i) EXPECT_EQ(cray_slot(c.c, i), i % 3 == 2 ? nullptr : x.c) << i;
  EXPECT_EQ(cell_count(x.c), uint64_t(1 + n - n / 3));
  c = value();
  EXPECT_EQ(cell_count(x.c), 1u);
}

TEST(Cray, NonArraysFailTheCheck) {
  EXPECT_DEATH(cray_expect(L("x")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(cray_to_list(L("(c)abc")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(cray_push_back(app_make(L("g"), L("x")), L("y")), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
