// The inspection built-ins type, rank, raws, tern, lisp, todo and cray.
#include <functional>

#include "core/terms/intern.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Inspect : public BuiltinTest {};

// A data pair: bracket data [ab] with [c] appended by an application.
value data_pair() { return app_make(term("[ab]"), term("[c]")); }

TEST_F(Inspect, TypeAndRankOverEveryKind) {
  const one_arg_row rows[] = {
      {"type", "post", [] { return post("abc"); }, "[post]"},
      {"type", "real", [] { return real(1.5); }, "[real]"},
      {"type", "integer", [] { return num(5); }, "[hint]"},
      {"type", "negative integer", [] { return num("05"); }, "[hint]"},
      {"type", "integer list", [] { return bit_list("KKKH"); }, "[hint]"},
      {"type", "numb", [] { return num("001"); }, "[numb]"},
      {"type", "numb list", [] { return bit_list("HK"); }, "[numb]"},
      {"type", "array", [] { return array({}); }, "[cray]"},
      {"type", "bracket data", [] { return term("[abc]"); }, "[zits]"},
      {"type", "a kind tag", [] { return term("[hint]"); }, "[zits]"},
      {"type", "data pair", data_pair, "[zits]"},
      {"type", "K", [] { return leaf("K"); }, "[void]"},
      {"type", "function", [] { return term("V(X J)"); }, "[void]"},
      {"rank", "empty post", [] { return post(""); }, "0"},
      {"rank", "post", [] { return post("ab\ncd"); }, "5"},
      {"rank", "real", [] { return real(-0.0); }, "8"},
      {"rank", "integer", [] { return num(123); }, "3"},
      {"rank", "-5", [] { return num(-5); }, "2"},
      {"rank", "numb 1", [] { return num("001"); }, "3"},
      {"rank", "integer list 5", [] { return bit_list("KKKH"); }, "1"},
      {"rank", "list ending in a numeral", [] { return bit_list("KK", num(7)); }, "2"},
      {"rank", "empty array", [] { return array({}); }, "0"},
      {"rank", "array of empty slots", [] { return cray_make_empty(3); }, "3"},
      {"rank", "[]", [] { return term("[]"); }, "0"},
      {"rank", "[abc]", [] { return term("[abc]"); }, "3"},
      {"rank", "nested", [] { return term("[a[bc]]"); }, "5"},
      {"rank", "data pair", data_pair, "5"},
      {"rank", "K", [] { return leaf("K"); }, "Z"},
      {"rank", "malformed list", [] { return bit_list("KX"); }, "Z"},
      {"rank", "list ending in a name", [] { return bit_list("KH", leaf("I")); }, "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call(r.builtin, r.arg())), r.want) << r.builtin << " of " << r.what;
}

TEST_F(Inspect, TypeGivesOneInternedTagPerKind) {
  value a = call("type", real(1.0));
  value b = call("type", real(2.0));
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(a.c, intern_value(term("[real]")).c);
  EXPECT_NE(a.c, call("type", num(1)).c);
  EXPECT_EQ(show(call("raws", call("type", leaf("K")), call("type", term("V(X J)")))), "K");
}

TEST_F(Inspect, RawsComparesCellsAndTernMakesThemOne) {
  value x = num(12);
  EXPECT_EQ(show(call("raws", x, x)), "K");
  EXPECT_EQ(show(call("raws", num(12), num(12))), "H");
  EXPECT_EQ(show(call("raws", call("tern", num(12)), call("tern", num(12)))), "K");
  value pair = term("V(X J)K");
  value t = call("tern", pair);
  EXPECT_EQ(term_text(t), "((V (X J)) K)");
  EXPECT_EQ(call("tern", term("V(X J)K")).c, t.c);
}

TEST_F(Inspect, LispGivesTheSourceTextAsBracketData) {
  const one_arg_row rows[] = {
      {"lisp", "integer", [] { return num(12); }, "[12]"},
      {"lisp", "post", [] { return post("a[b"); }, "[cape[a[q]b]]"},
      {"lisp", "bracket data", [] { return term("[x[y]]"); }, "[[x[y]]]"},
      {"lisp", "K", [] { return leaf("K"); }, "[K]"},
  };
  for (const auto& r : rows) {
    value v = call(r.builtin, r.arg());
    EXPECT_EQ(show(v), r.want) << r.what;
    EXPECT_EQ(show(call("type", v)), "[zits]") << r.what;
  }
  // A leaf text with an unbalanced bracket cannot become bracket data.
  EXPECT_EQ(show(call("lisp", leaf("a]"))), "Z");
}

TEST_F(Inspect, TodoAppliesItsThirdArgumentOrStaysAPairOnItsOwnHead) {
  EXPECT_EQ(term_text(call("todo", leaf("a"), leaf("b"), leaf("K"))), "((K a) b)");
  // Another leaf with the text todo is not the head itself.
  EXPECT_EQ(term_text(call("todo", leaf("a"), leaf("b"), leaf("todo"))), "((todo a) b)");
  value head = leaf("todo");
  value a = leaf("a");
  value r = call_head(head, a, leaf("b"), head);
  EXPECT_EQ(term_text(r), "((todo a) b)");
  EXPECT_EQ(cell_left(cell_left(r.c)), head.c);
  EXPECT_EQ(cell_right(cell_left(r.c)), a.c);
}

TEST_F(Inspect, CrayIsOneSharedEmptyArray) {
  value a = call("cray");
  value b = call("cray");
  EXPECT_EQ(a.c, b.c);
  EXPECT_EQ(cray_count(a), 0);
  EXPECT_EQ(show(call("type", a)), "[cray]");
}

}  // namespace
