#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/terms/order.h"
#include "workload.h"

namespace {

value leaf_bytes_of(const std::string& s) { return leaf_from_bytes(s.data(), static_cast<int64_t>(s.size())); }
value app(value g, value x) { return app_make(std::move(g), std::move(x)); }
value L(const char* t) { return leaf_from_cstr(t); }

TEST(Order, TableOfCases) {
  const std::string real_a("\x20\x00\x00\x00\x00\x00\x00\xf0\x3f", 9);  // bytes differ after a NUL
  const std::string real_b("\x20\x00\x00\x00\x00\x00\x00\x00\x40", 9);
  const std::string post_a("(c)\x00" "a\x00", 6);  // byte strings: payload with NULs
  const std::string post_b("(c)\x00" "b\x00", 6);
  struct row {
    const char* what;
    value a, b;
    int expected;
  } rows[] = {
      {"leaf before application", L("z"), app(L("a"), L("a")), +1},
      {"application after leaf", app(L("a"), L("a")), L("z"), -1},
      {"shorter prefix first", L("ab"), L("abc"), +1},
      {"first differing byte decides", L("b"), L("ab"), -1},
      {"bytes are unsigned", L("\xc8"), L("A"), -1},
      {"equal texts", L("same"), L("same"), 0},
      {"reals compare their raw bytes", leaf_bytes_of(real_a), leaf_bytes_of(real_b), -1},
      {"byte strings compare past NULs", leaf_bytes_of(post_a), leaf_bytes_of(post_b), +1},
      {"function parts first", app(L("a"), L("z")), app(L("b"), L("a")), +1},
      {"then argument parts", app(L("f"), L("y")), app(L("f"), L("x")), -1},
      {"equal separate applications", app(app(L("f"), L("x")), L("y")), app(app(L("f"), L("x")), L("y")), 0},
      {"leaf inside beats application inside", app(L("f"), L("x")), app(L("f"), app(L("x"), L("x"))), +1},
  };
  for (auto& r : rows) {
    EXPECT_EQ(value_order(r.a, r.b), r.expected) << r.what;
    EXPECT_EQ(value_order(r.b, r.a), -r.expected) << r.what;  // consumes its copies
  }
}

TEST(Order, SameCellIsEqualWithoutLookingInside) {
  // An application whose parts are garbage pointers: only identity can answer.
  app_cell fake{0, reinterpret_cast<cell*>(uintptr_t(8)), reinterpret_cast<cell*>(uintptr_t(16))};
  cell* c = reinterpret_cast<cell*>(&fake);
  EXPECT_EQ(value_order(c, c), 0);
  value x = L("x");
  value v = app(x, x);
  EXPECT_EQ(value_order(v, v), 0);
  EXPECT_EQ(cell_count(v.c), 1u);
}

// A recursive reference on shallow terms: the explicit-stack walk must agree
// with it on random terms, including ones deep enough to spill its inline
// stack.
int reference_order(const cell* a, const cell* b) {
  if (a == b) return 0;
  if (cell_is_leaf(a) != cell_is_leaf(b)) return cell_is_leaf(a) ? 1 : -1;
  if (cell_is_leaf(a)) {
    std::string sa(reinterpret_cast<const char*>(leaf_bytes(a)), static_cast<size_t>(leaf_size(a)));
    std::string sb(reinterpret_cast<const char*>(leaf_bytes(b)), static_cast<size_t>(leaf_size(b)));
    return sa < sb ? 1 : (sa == sb ? 0 : -1);
  }
  if (int c = reference_order(cell_left(a), cell_left(b))) return c;
  return reference_order(cell_right(a), cell_right(b));
}

value random_term(std::mt19937& rng, int depth) {
  static const char* const leaves[] = {"a", "b", "ab", "\xff"};
  if (depth == 0 || rng() % 8 == 0) return L(leaves[rng() % 4]);
  // Mostly left-deep, so that many argument pairs wait on the stack.
  value f = random_term(rng, depth - 1);
  value x = rng() % 4 ? L(leaves[rng() % 2]) : random_term(rng, depth / 4);
  return app(std::move(f), std::move(x));
}

TEST(Order, AgreesWithRecursiveReferenceAndIsATotalOrder) {
  std::mt19937 rng(42);
  std::vector<value> terms;
  for (int i = 0; i < 300; ++i) terms.push_back(random_term(rng, 1 + static_cast<int>(rng() % 80)));
  for (size_t i = 0; i < terms.size(); ++i)
    for (size_t j = 0; j < terms.size(); ++j)
      ASSERT_EQ(value_order(terms[i].c, terms[j].c), reference_order(terms[i].c, terms[j].c)) << i << " " << j;
  std::sort(terms.begin(), terms.end(), [](const value& a, const value& b) { return value_order(a, b) > 0; });
  for (size_t i = 0; i + 2 < terms.size(); ++i) {
    EXPECT_GE(value_order(terms[i], terms[i + 1]), 0);
    EXPECT_GE(value_order(terms[i], terms[i + 2]), 0);
  }
}

// Chains of ten million applications along either spine, with equal but
// separately made leaves so that no shared cell shortens the walk.
value chain(int64_t depth, bool left_spine, const char* last) {
  value x = L("x");
  value y = L("y");
  value t = L("end");
  for (int64_t i = 0; i < depth; ++i) t = left_spine ? app(std::move(t), i % 2 ? x : y) : app(i % 2 ? x : y, std::move(t));
  return app(std::move(t), L(last));
}

TEST(Order, TenMillionDeepChainsCompareWithoutDeepRecursion) {
  const int64_t depth = 10'000'000 / workload_divisor;  // far beyond the native stack
  for (bool left_spine : {true, false}) {
    value a = chain(depth, left_spine, "p");
    value b = chain(depth, left_spine, "p");
    EXPECT_EQ(value_order(a, b), 0);
    value c = chain(depth, left_spine, "q");
    EXPECT_EQ(value_order(a, c), 1);  // decided by the very last pair
  }
}

}  // namespace
