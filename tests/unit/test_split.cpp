// The splitting built-ins buck ($), wave (~), left, rght and leaf.
#include <cmath>
#include <functional>

#include "core/values/zits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Split : public BuiltinTest {};

using row = one_arg_row;

value zits_term(value tree) { return apply2(leaf("V"), apply1(leaf("X"), leaf("J")), std::move(tree)); }
// The bracket data of a byte's name: the last element of data ending in a
// bare character.
std::string name_of(unsigned char b) { return std::string(str_view(zits_byte_name(b))); }
value data_pair() { return app_make(term("[ab]"), term("[c]")); }

TEST_F(Split, BuckAndWaveOverEveryKind) {
  const row rows[] = {
      {"buck", "post", [] { return post("abc"); }, "[a]"},
      {"buck", "newline first", [] { return post("\nx"); }, "[[p]]"},
      {"buck", "[ first", [] { return post("[x"); }, "[[q]]"},
      {"buck", "] first", [] { return post("]"); }, "[[r]]"},
      {"buck", "empty post", [] { return post(""); }, "Z"},
      {"buck", "0.0", [] { return real(0.0); }, "K"},
      {"buck", "-0.0", [] { return real(-0.0); }, "H"},
      {"buck", "-NaN", [] { return real(-std::nan("")); }, "H"},
      {"buck", "2.5", [] { return real(2.5); }, "K"},
      {"buck", "0", [] { return num(0); }, "K"},
      {"buck", "5", [] { return num(5); }, "K"},
      {"buck", "-1", [] { return num(-1); }, "H"},
      {"buck", "list of 5", [] { return bit_list("KKKH"); }, "K"},
      {"buck", "list of -1", [] { return bit_list("KH"); }, "H"},
      {"buck", "numb 0", [] { return num("00"); }, "K"},
      {"buck", "numb 1", [] { return num("001"); }, "K"},
      {"buck", "numb -1", [] { return num("000"); }, "H"},
      {"buck", "numb -3/2", [] { return num("0001"); }, "H"},
      {"buck", "numb list 0", [] { return bit_list("HK"); }, "K"},
      {"buck", "numb list -1", [] { return bit_list("HH"); }, "H"},
      {"buck", "malformed list", [] { return bit_list("KHX"); }, "Z"},
      {"buck", "bracket data", [] { return term("[a[bc]d]"); }, "[a[bc]]"},
      {"buck", "one element", [] { return term("[a]"); }, "[]"},
      {"buck", "[]", [] { return term("[]"); }, "Z"},
      {"buck", "data pair", data_pair, "[ab]"},
      {"buck", "array", [] { return array({num(1)}); }, "Z"},
      {"buck", "K", [] { return leaf("K"); }, "Z"},
      {"wave", "post", [] { return post("abc"); }, "cape[bc]"},
      {"wave", "one byte", [] { return post("a"); }, "cape[]"},
      {"wave", "empty post", [] { return post(""); }, "Z"},
      {"wave", "0.0", [] { return real(0.0); }, "r-0"},
      {"wave", "-0.0", [] { return real(-0.0); }, "r0"},
      {"wave", "1.5", [] { return real(1.5); }, "r-1.5"},
      {"wave", "0", [] { return num(0); }, "0"},
      {"wave", "5", [] { return num(5); }, "05"},
      {"wave", "-5", [] { return num(-5); }, "5"},
      {"wave", "list of 5", [] { return bit_list("KKKH"); }, "05"},
      {"wave", "numb 0", [] { return num("00"); }, "00"},
      {"wave", "numb 1", [] { return num("001"); }, "000"},
      {"wave", "numb 3/2", [] { return num("003"); }, "0001"},
      {"wave", "malformed numb", [] { return bit_list("HK", leaf("I")); }, "Z"},
      {"wave", "bracket data", [] { return term("[a[bc]]"); }, "[bc]"},
      {"wave", "a bare character", [] { return term("[a]"); }, name_of('a')},
      {"wave", "[]", [] { return term("[]"); }, "Z"},
      {"wave", "data pair", data_pair, "[c]"},
      {"wave", "array", [] { return array({}); }, "Z"},
      {"wave", "function", [] { return term("V(X J)"); }, "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call(r.builtin, r.arg())), r.want) << r.builtin << " of " << r.what;
}

TEST_F(Split, LeftRghtLeafWalkBracketDataInBothForms) {
  struct tree_row {
    const char* what;
    std::function<value()> arg;
    std::string left, rght, leaf;
  };
  const tree_row rows[] = {
      {"[]", [] { return term("[]"); }, "Z", "Z", "K"},
      {"[ab]", [] { return term("[ab]"); }, "[a]", name_of('b'), "H"},
      {"[a[bc]]", [] { return term("[a[bc]]"); }, "[a]", "[bc]", "H"},
      {"data pair", data_pair, "[ab]", "[c]", "H"},
      {"applied []", [] { return zits_term(leaf("K")); }, "Z", "Z", "K"},
      {"applied pair", [] { return zits_term(apply2(leaf("J"), leaf("K"), leaf("I"))); },
       "((V (X J)) K)", "((V (X J)) I)", "H"},
      {"applied leaf other than K", [] { return zits_term(leaf("I")); }, "Z", "Z", "H"},
      {"applied pair of another head", [] { return zits_term(apply2(leaf("V"), leaf("K"), leaf("I"))); }, "Z", "Z",
       "H"},
      {"another head", [] { return apply2(leaf("V"), apply1(leaf("X"), leaf("K")), leaf("K")); }, "Z", "Z", "Z"},
      {"integer", [] { return num(5); }, "Z", "Z", "Z"},
      {"post", [] { return post("ab"); }, "Z", "Z", "Z"},
      {"array", [] { return array({num(1)}); }, "Z", "Z", "Z"},
      {"K", [] { return leaf("K"); }, "Z", "Z", "Z"},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(show(call("left", r.arg())), r.left) << "left of " << r.what;
    EXPECT_EQ(show(call("rght", r.arg())), r.rght) << "rght of " << r.what;
    EXPECT_EQ(show(call("leaf", r.arg())), r.leaf) << "leaf of " << r.what;
  }
}

TEST_F(Split, SubtreesAreShared) {
  value t1 = term("[ab]");
  value x = zits_term(apply2(leaf("J"), t1, leaf("K")));
  value l = call("left", x);
  EXPECT_EQ(cell_right(l.c), t1.c);
  value pair = data_pair();
  EXPECT_EQ(call("rght", pair).c, cell_right(pair.c));
}

}  // namespace
