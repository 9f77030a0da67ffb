#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/terms/cell.h"
#include "workload.h"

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

TEST(Cell, NumeralLeavesCarryTheirSmallValue) {
  struct row {
    const char* text;
    bool small;
    int64_t v;
  } rows[] = {{"0", true, 0},
              {"17", true, 17},
              {"05", true, -5},
              {"999999999999999999", true, 999999999999999999},
              {"0999999999999999999", true, -999999999999999999},
              {"1000000000000000000", true, 1000000000000000000},
              {"01000000000000000000", true, -1000000000000000000},
              {"4611686018427387904", true, int64_t(1) << 62},
              {"9223372036854775807", true, INT64_MAX},
              {"09223372036854775807", true, -INT64_MAX},
              {"9223372036854775808", false, 0},   // 2^63, the first long one
              {"09223372036854775808", false, 0},  // -2^63
              {"9999999999999999999", false, 0},
              {"10000000000000000000", false, 0},
              {"18446744073709551617", false, 0},  // 2^64 + 1: must not wrap
              {"00", false, 0},
              {"001", false, 0},
              {"0000000000000000000", false, 0},   // numbs of 19 and 20 bytes
              {"00000000000000000001", false, 0},
              {"1a", false, 0},
              {"922337203685477580a", false, 0},
              {"0922337203685477580a", false, 0},
              {"K", false, 0},
              {"12345678901234567890123", false, 0}};
  for (const auto& r : rows) {
    int64_t v = 12345;
    EXPECT_EQ(leaf_small_int(leaf_from_cstr(r.text).c, &v), r.small) << r.text;
    if (r.small) {
      EXPECT_EQ(v, r.v) << r.text;
    }
  }
  int64_t v = 0;
  EXPECT_FALSE(leaf_small_int(app_make(leaf_from_cstr("g"), leaf_from_cstr("x")).c, &v));
  for (int64_t n : {int64_t(0), int64_t(-1), int64_t(42), int64_t(-999999999999999999), int64_t(1000000000000000000),
                    -(int64_t(1) << 62), (int64_t(1) << 62) - 1, int64_t(1) << 62, INT64_MIN, INT64_MIN + 1, INT64_MAX}) {
    value c = value_of(cell_leaf_int(n));
    char buf[32];
    int len = n < 0 ? std::snprintf(buf, sizeof buf, "0%llu", static_cast<unsigned long long>(0 - static_cast<uint64_t>(n)))
                    : std::snprintf(buf, sizeof buf, "%lld", static_cast<long long>(n));
    EXPECT_TRUE(leaf_is(c, buf)) << n;
    EXPECT_EQ(cell_field(c.c), static_cast<uint64_t>(len));
    bool small = n != INT64_MIN;
    EXPECT_EQ(leaf_small_int(c.c, &v), small) << n;
    if (small) {
      EXPECT_EQ(v, n);
    }
  }
}

TEST(Cell, AWriteIntoALeafRemakesItsNumeralWord) {
  value c = leaf_from_cstr("125");
  leaf_bytes(c.c)[1] = '7';
  leaf_bytes_changed(c.c);
  int64_t v = 0;
  ASSERT_TRUE(leaf_small_int(c.c, &v));
  EXPECT_EQ(v, 175);
  leaf_bytes(c.c)[1] = '0';
  leaf_bytes(c.c)[0] = '0';
  leaf_bytes_changed(c.c);
  EXPECT_FALSE(leaf_small_int(c.c, &v));  // "005" is a numb
  value name = leaf_from_cstr("abc");
  leaf_cache_store(cell_leaf_cache(name.c), &v, 7);
  leaf_bytes_changed(name.c);
  EXPECT_EQ(leaf_cache_gen(cell_leaf_cache(name.c)), 0u);
}

TEST(Cell, LeavesOfEverySizeAreMadeAndFreedInAnyOrder) {
  // Blocks of the pools and of the general allocator, mixed and freed out of
  // order, must each go back where they came from.
  std::vector<value> held;
  for (int round = 0; round < 3; ++round) {
    for (int n = 0; n < 200; ++n) {
      std::string t(static_cast<size_t>(n % 90 + 1), 'x');
      t[0] = "a1[ (\n"[n % 6];
      held.push_back(leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())));
    }
    for (size_t i = 0; i < held.size(); i += 2) held[i] = leaf_from_cstr("K");
  }
  for (const value& v : held) EXPECT_TRUE(cell_is_leaf(v.c));
}

// Every byte of a leaf's room may be written: the pools' blocks, the
// general allocator's and the large blocks', for each size of prefix (the
// sanitizer build reports a write past a block).  A leaf made with room to
// spare has at least that room, and its text is read as it was written.
TEST(Cell, LeafRoomHoldsTheTextAndWhatWasAskedFor) {
  const int64_t sizes[] = {1, 7, 40, 47, 48, 55, 56, 100, 5000, int64_t(3) << 20};
  for (unsigned char tag : {'(', 'x', '5'}) {
    for (int64_t n : sizes) {
      for (int64_t asked : {n + 1, 2 * n + 30}) {
        cell* c = asked == n + 1 ? cell_leaf_alloc(n, tag) : cell_leaf_alloc_room(n, tag, asked);
        value held = value_of(c);
        int64_t room = leaf_room(c);
        EXPECT_GE(room, asked) << tag << " " << n;
        unsigned char* t = leaf_raw_bytes(c);
        std::memset(t + 1, tag == '5' ? '7' : 'q', static_cast<size_t>(room - 1));
        t[n] = 0;
        cell_leaf_finish(c, n);
        if (tag != '(') {
          EXPECT_EQ(leaf_size(c), n) << tag;
        }
      }
    }
  }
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
  const int64_t n = 10'000'000 / workload_divisor;  // far beyond the native stack
  for (int64_t i = 0; i < n; ++i) list = app_make(app_make(j, bit), std::move(list));
  EXPECT_EQ(cell_apps_alive() - before, 2 * n);
  list = value();
  EXPECT_EQ(cell_apps_alive(), before);
  // A left-nested chain as well.
  value left = leaf_from_cstr("g");
  for (int64_t i = 0; i < n; ++i) left = app_make(std::move(left), bit);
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
