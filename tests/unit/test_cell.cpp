#include <gtest/gtest.h>

#include "core/terms/cell.h"

namespace {

TEST(Cell, HeaderFieldsArePackedAsSpecified) {
  value v = leaf_from_cstr("7");
  uint64_t h = v.c->header;
  EXPECT_EQ(h >> 63, 1u);                          // leaf flag
  EXPECT_EQ(h & cell_count_mask, 1u);              // one reference
  EXPECT_EQ((h >> 30) & ((1u << 26) - 1), 1u);     // cached length of "7"
  EXPECT_EQ((h >> 56) & 0x7f, 0u);                 // not annotated
  value a = app_make(leaf_from_cstr("g"), leaf_from_cstr("x"));
  EXPECT_EQ(a.c->header, 1u);  // application: count 1, nothing else set
}

TEST(Cell, LeafFieldCachesLengthOfDigitAndBracketLeaves) {
  struct row {
    const char* text;
    uint64_t field;
  } rows[] = {{"7", 1}, {"[ab]", 4}, {"abc", 0}, {"0012", 4}, {"K", 0}};
  for (const auto& r : rows) EXPECT_EQ(cell_field(leaf_from_cstr(r.text).c), r.field) << r.text;
}

TEST(Cell, LeafSizesByKind) {
  EXPECT_EQ(leaf_size(leaf_from_cstr("abc")), 3);
  EXPECT_EQ(leaf_size(leaf_from_cstr("")), 1);  // first byte NUL
  EXPECT_EQ(leaf_size(leaf_from_cstr("123")), 3);
  EXPECT_EQ(leaf_size(leaf_from_cstr("[[]]")), 4);
  const char real_text[9] = {' ', 0, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(leaf_size(leaf_from_bytes(real_text, 9)), 9);
  EXPECT_EQ(leaf_size(leaf_from_cstr("(b)xyz")), 5);  // digit b is 2
  EXPECT_TRUE(str_is(leaf_text(leaf_from_cstr("(b)xyz")), "(b)xy"));
  const char post_nul[] = {'(', 'c', ')', 'a', 0, 'b'};
  value p = leaf_from_bytes(post_nul, 6);
  EXPECT_EQ(leaf_size(p), 6);
  EXPECT_EQ(str_len(leaf_text(p)), 6);
  value arr(cell_array_alloc(3));
  cell_retain(arr.c);
  std::memset(leaf_bytes(arr.c) + 1, 0, 24);
  EXPECT_EQ(leaf_size(arr), 25);
  EXPECT_EQ(str_len(leaf_text(leaf_from_cstr(""))), 1);
  value app = app_make(leaf_from_cstr("g"), leaf_from_cstr("x"));
  EXPECT_EQ(leaf_size(app), 0);
  EXPECT_EQ(str_len(leaf_text(app)), 0);
  EXPECT_EQ(leaf_tag(app), 0u);
}

TEST(Cell, LongDigitLeafFallsBackToScanning) {
  std::string big(size_t(1) << 26, '5');
  value v = leaf_from_bytes(big.data(), static_cast<int64_t>(big.size()));
  EXPECT_EQ(cell_field(v.c), 0u);
  EXPECT_EQ(leaf_size(v), int64_t(1) << 26);
  EXPECT_EQ(str_len(leaf_text(v)), int64_t(1) << 26);
  std::string br(size_t(1) << 26, 'a');
  br.front() = '[';
  br.back() = ']';
  value b = leaf_from_bytes(br.data(), static_cast<int64_t>(br.size()));
  EXPECT_EQ(leaf_size(b), int64_t(1) << 26);
}

TEST(Cell, AppMakeTakesOneReferencePerPart) {
  value x = leaf_from_cstr("x");
  value a = app_make(x, x);
  EXPECT_EQ(cell_count(x.c), 3u);
  EXPECT_EQ(cell_left(a.c), x.c);
  EXPECT_EQ(cell_right(a.c), x.c);
  a = value();
  EXPECT_EQ(cell_count(x.c), 1u);
}

TEST(Cell, AssignToSelfChangesNothing) {
  value x = leaf_from_cstr("x");
  value_assign(x, x);
  EXPECT_EQ(cell_count(x.c), 1u);
}

TEST(Cell, ArrayReleaseDropsEachElementOnceSkippingNull) {
  value e = leaf_from_cstr("e");
  cell* arr = cell_array_alloc(3);
  cell* slots[3] = {e.c, nullptr, e.c};
  std::memcpy(leaf_bytes(arr) + 1, slots, sizeof slots);
  cell_retain(e.c);
  cell_retain(e.c);
  cell_retain(arr);
  EXPECT_EQ(cell_count(e.c), 3u);
  cell_release(arr);
  EXPECT_EQ(cell_count(e.c), 1u);
}

TEST(Cell, ReleasingAVeryLongChainUsesNoNativeStack) {
  int64_t before = cell_apps_alive();
  value list = leaf_from_cstr("K");
  value j = leaf_from_cstr("J");
  value bit = leaf_from_cstr("H");
  for (int i = 0; i < 10'000'000; ++i) list = app_make(app_make(j, bit), std::move(list));
  EXPECT_EQ(cell_apps_alive() - before, 20'000'000);
  list = value();
  EXPECT_EQ(cell_apps_alive(), before);
  // A left-nested chain as well.
  value left = leaf_from_cstr("g");
  for (int i = 0; i < 10'000'000; ++i) left = app_make(std::move(left), bit);
  left = value();
  EXPECT_EQ(cell_apps_alive(), before);
}

TEST(CellDeath, CountOverflowAndNullHandlesFail) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const char* pat = "ASSERTION FAILED:b:[0-9]+";
  EXPECT_DEATH(
      {
        value v = leaf_from_cstr("x");
        v.c->header |= cell_count_mask;  // count at its maximum
        cell_retain(v.c);
      },
      pat);
  EXPECT_DEATH(value_release(value()), pat);
  EXPECT_DEATH(
      {
        value d;
        value_assign(d, leaf_from_cstr("x"));
      },
      pat);
  EXPECT_DEATH(
      {
        value d = leaf_from_cstr("x");
        value_assign(d, value());
      },
      pat);
  EXPECT_DEATH(value_left(leaf_from_cstr("x")), pat);
  EXPECT_DEATH(value_right(leaf_from_cstr("x")), pat);
  EXPECT_DEATH(leaf_from_cstr(nullptr), pat);
}

TEST(Cell, CountMayReachItsMaximum) {
  value v = leaf_from_cstr("x");
  v.c->header = (v.c->header & ~cell_count_mask) | (cell_count_mask - 1);
  cell_retain(v.c);
  EXPECT_EQ(cell_count(v.c), cell_count_mask);
  v.c->header = (v.c->header & ~cell_count_mask) | 1;  // back to one owner
}

}  // namespace
