#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/values/cray.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/values/pointer.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "term_text.h"

namespace {

value L(const char* t) { return leaf_from_cstr(t); }

std::string bytes_at(void* p, size_t n) { return std::string(static_cast<const char*>(p), n); }

TEST(Pointer, ByteStringsAndBracketLeavesHandOutTheirOwnBytes) {
  value abc = post_make(str_from_text("abc"));
  void* p = value_pointer(abc);
  EXPECT_EQ(bytes_at(p, 4), std::string("abc\0", 4));
  EXPECT_EQ(p, leaf_bytes(abc.c) + 3);  // inside the leaf: nothing is copied
  value empty = post_make(str());
  EXPECT_EQ(*static_cast<char*>(value_pointer(empty)), 0);
  value z = L("[ab]");
  void* q = value_pointer(z);
  EXPECT_EQ(q, leaf_bytes(z.c));
  EXPECT_EQ(bytes_at(q, 5), std::string("[ab]\0", 5));
}

TEST(Pointer, IntegersAreTheAddress) {
  value zero = L("0"), minus_one = L("01"), big = L("4096");
  EXPECT_EQ(value_pointer(zero), nullptr);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value_pointer(minus_one)), ~uintptr_t(0));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(value_pointer(big)), 4096u);
}

TEST(Pointer, BracketApplicationIsFlattenedIntoTheHandle) {
  value data = app_make(L("[a]"), L("[b]"));
  value held = data;
  void* p = value_pointer(held);
  ASSERT_TRUE(cell_is_leaf(held));
  EXPECT_EQ(p, leaf_bytes(held.c));
  EXPECT_EQ(bytes_at(p, 7), std::string("[a[b]]\0", 7));
  EXPECT_TRUE(!cell_is_leaf(data));  // the program's value itself is unchanged
}

TEST(Pointer, OnlyIntegersByteStringsAndBracketData) {
  program_load_prelude();
  struct row {
    const char* what;
    value v;
    bool has;
  } rows[] = {
      {"integer", L("12"), true},
      {"integer list", app_make(app_make(L("J"), L("K")), L("K")), true},
      {"byte string", post_make(str_from_text("x")), true},
      {"bracket leaf", L("[]"), true},
      {"bracket application", app_make(L("[]"), L("[]")), true},
      {"numb", L("001"), false},
      {"real", real_from_double(1.5), false},
      {"array", cray_make_empty(0), false},
      {"void", L("K"), false},
  };
  for (auto& r : rows) EXPECT_EQ(value_has_pointer(r.v), r.has) << r.what;
  value k = L("K");
  EXPECT_DEATH(value_pointer(k), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
