// The conversion built-ins init, real, zits and cape.
#include <cmath>
#include <functional>

#include "core/values/zits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Convert : public BuiltinTest {};

using row = one_arg_row;

// The jbyte term of a byte: a depth-3 tree of J pairs over I (1) and H (0),
// bit 0 leftmost.
value jbyte(unsigned b) {
  auto bit = [&](int k) { return leaf((b >> k) & 1 ? "I" : "H"); };
  auto pair = [](value x, value y) { return apply2(leaf("J"), std::move(x), std::move(y)); };
  return pair(pair(pair(bit(0), bit(1)), pair(bit(2), bit(3))), pair(pair(bit(4), bit(5)), pair(bit(6), bit(7))));
}

// The list of jbytes of a text.
value jbytes(const std::string& s) {
  value list = leaf("K");
  for (size_t i = s.size(); i-- > 0;) list = apply2(leaf("J"), jbyte(static_cast<unsigned char>(s[i])), std::move(list));
  return list;
}

// Bracket data in its applied form ((V (X J)) T).
value zits_term(value tree) { return apply2(leaf("V"), apply1(leaf("X"), leaf("J")), std::move(tree)); }

value data_pair() { return app_make(term("[ab]"), term("[c]")); }

TEST_F(Convert, EveryKindConverts) {
  const row rows[] = {
      {"init", "real 1.0", [] { return real(1.0); }, std::string("cape[") + std::string(6, '\0') + "\xf0?]"},
      {"init", "65", [] { return num(65); }, "cape[A]"},
      {"init", "-1", [] { return num(-1); }, "cape[\xff]"},
      {"init", "256", [] { return num(256); }, std::string("cape[") + '\0' + "]"},
      {"init", "a byte list", [] { return bit_list("KKKH"); }, "cape[\x05]"},
      {"init", "bracket data", [] { return term("[a[b]c]"); }, "cape[a[q]b[r]c]"},
      {"init", "data pair", data_pair, "cape[ab[q]c[r]]"},
      {"init", "K", [] { return leaf("K"); }, "cape[]"},
      {"init", "jbytes", [] { return jbytes("Hi\n"); }, "cape[Hi[p]]"},
      {"init", "numb", [] { return num("001"); }, "Z"},
      {"init", "array", [] { return array({num(1)}); }, "Z"},
      {"init", "function", [] { return term("V(X J)"); }, "Z"},
      {"init", "malformed list", [] { return bit_list("KX"); }, "Z"},
      {"real", "post", [] { return post("2.5abc"); }, "r2.5"},
      {"real", "empty post", [] { return post(""); }, "r0"},
      {"real", "post without a number", [] { return post("x1"); }, "r0"},
      {"real", "-5", [] { return num(-5); }, "r-5"},
      {"real", "0", [] { return num(0); }, "r0"},
      {"real", "large integer", [] { return num("123456789012345678901234567890"); }, "r1.2345678901234568e+29"},
      {"real", "integer list", [] { return bit_list("KKKH"); }, "r5"},
      {"real", "numb 1", [] { return num("001"); }, "r1"},
      {"real", "numb -1", [] { return num("000"); }, "r-1"},
      {"real", "numb 3/2", [] { return num("003"); }, "r1.5"},
      {"real", "bracket data", [] { return term("[3.25e1]"); }, "r32.5"},
      {"real", "word of 1.5", [] { return real_to_word(real(1.5)); }, "r1.5"},
      {"real", "word of -0.0", [] { return real_to_word(real(-0.0)); }, "r-0"},
      {"real", "array", [] { return array({}); }, "Z"},
      {"real", "K", [] { return leaf("K"); }, "Z"},
      {"real", "malformed numb", [] { return bit_list("HX"); }, "Z"},
      {"zits", "post", [] { return post("a[b]"); }, "[a[b]]"},
      {"zits", "post with a newline", [] { return post("a\nb"); }, "Z"},
      {"zits", "unbalanced post", [] { return post("a]["); }, "Z"},
      {"zits", "real", [] { return real(3.14159265); }, "[3.141593e+00]"},
      {"zits", "65", [] { return num(65); }, "[A]"},
      {"zits", "-191", [] { return num(-191); }, "[A]"},
      {"zits", "10", [] { return num(10); }, "[\n]"},
      {"zits", "91", [] { return num(91); }, "[[q]]"},
      {"zits", "93", [] { return num(93); }, "[[r]]"},
      {"zits", "numb", [] { return num("001"); }, "Z"},
      {"zits", "data pair", data_pair, "[ab[c]]"},
      {"zits", "applied empty data", [] { return zits_term(leaf("K")); }, "[]"},
      {"zits", "applied data", [] { return zits_term(zits_to_jtree(term("[ab[c]]"))); }, "[ab[c]]"},
      {"zits", "applied malformed tree", [] { return zits_term(leaf("I")); }, "Z"},
      {"zits", "not applied data", [] { return apply2(leaf("V"), apply1(leaf("X"), leaf("K")), leaf("K")); }, "Z"},
      {"zits", "K", [] { return leaf("K"); }, "Z"},
      {"cape", "post with brackets", [] { return post("["); }, "[[q]]"},
      {"cape", "post with a newline", [] { return post("a\nb]"); }, "[a\nb[r]]"},
      {"cape", "escapes", [] { return term("[[q]x[p][r]]"); }, "cape[[q]x[p][r]]"},
      {"cape", "bare newline", [] { return term("[a\nb]"); }, "cape[a[p]b]"},
      {"cape", "another group", [] { return term("[a[x]]"); }, "Z"},
      {"cape", "a long group", [] { return term("[[qq]]"); }, "Z"},
      {"cape", "an empty group at the end", [] { return term("[a[]]"); }, "Z"},
      {"cape", "data pair", [] { return app_make(term("[a]"), term("[p]")); }, "cape[a[p]]"},
      {"cape", "integer", [] { return num(5); }, "Z"},
      {"cape", "array", [] { return array({}); }, "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call(r.builtin, r.arg())), r.want) << r.builtin << " of " << r.what;
}

TEST_F(Convert, ValuesOfTheTargetKindComeBackAsTheSameCell) {
  value p = post("abc");
  EXPECT_EQ(call("init", p).c, p.c);
  value r = real(2.0);
  EXPECT_EQ(call("real", r).c, r.c);
  value z = term("[abc]");
  EXPECT_EQ(call("zits", z).c, z.c);
}

TEST_F(Convert, RealThroughBracketDataKeepsSixDigits) {
  value r = call("real", call("zits", real(3.141592653589793)));
  EXPECT_EQ(real_of(r), 3.141593);
}

TEST_F(Convert, CapeRoundTripsEveryByte) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  value z = call("cape", post(all));
  EXPECT_EQ(show(call("type", z)), "[zits]");
  EXPECT_EQ(payload(call("cape", z)), all);
}

TEST_F(Convert, ArrayAsBracketData) {
  value z = call("zits", array({num(1), term("[a]"), array({})}));
  EXPECT_EQ(show(call("type", z)), "[zits]");
  EXPECT_EQ(show(z), std::string(str_view(cray_to_zits(array({num(1), term("[a]"), array({})})))));
}

}  // namespace
