// The element built-ins look, cork and trim.
#include <functional>

#include "core/numbers/bits.h"
#include "core/values/zits.h"
#include "builtins/language/operands.h"
#include "tests/unit/builtin_calls.h"
#include "tests/unit/workload.h"

namespace {

using namespace bt;

class Element : public BuiltinTest {};

using maker = std::function<value()>;

struct look_row {
  const char* what;
  maker x;
  maker i;
  std::string want;
};

maker n(int64_t k) {
  return [k] { return num(k); };
}
maker numeral(const char* t) {
  return [t] { return num(t); };
}
maker text(const char* s) {
  return [s] { return post(s); };
}
maker data(const char* s) {
  return [s] { return term(s); };
}
maker list(const char* bits) {
  return [bits] { return bit_list(bits); };
}
maker real_of_value(double d) {
  return [d] { return real(d); };
}
maker leaf_of(const char* t) {
  return [t] { return leaf(t); };
}
value data_pair() { return app_make(term("[ab]"), term("[c]")); }
value four_slots() {
  value a = array({num(1), term("[a]"), num(0), num(3)});
  cray_set(a, 2, leaf("U"));
  return a;
}

TEST_F(Element, LookReadsBytesSlotsAndBits) {
  const look_row rows[] = {
      {"5 at 0", n(5), n(0), "K"},
      {"5 at 1", n(5), n(1), "K"},
      {"5 at 2", n(5), n(2), "K"},
      {"5 at 3", n(5), n(3), "H"},
      {"5 at its end marker", n(5), n(4), "K"},
      {"5 above its list", n(5), n(5), "H"},
      {"5 far above its list", n(5), n(1000), "H"},
      {"5 at -1", n(5), n(-1), "H"},
      {"5 at -4", n(5), n(-4), "K"},
      {"5 at -5", n(5), n(-5), "Z"},
      {"-5 at 1", n(-5), n(1), "H"},
      {"-5 at 2", n(-5), n(2), "K"},
      {"0 at 1", n(0), n(1), "K"},
      {"0 at 2", n(0), n(2), "H"},
      {"list of 5 at 3", list("KKKH"), n(3), "H"},
      {"list of 5 at -4", list("KKKH"), n(-4), "K"},
      {"list ending in a numeral", [] { return bit_list("HH", num(5)); }, n(6), "K"},
      {"numb 1/2 at 0", numeral("002"), n(0), "H"},
      {"numb 1/2 at 1", numeral("002"), n(1), "K"},
      {"numb 1/2 at 2", numeral("002"), n(2), "H"},
      {"numb 1/2 at 3", numeral("002"), n(3), "K"},
      {"malformed list", [] { return bit_list("KKX"); }, n(0), "Z"},
      {"1.0 at 52", real_of_value(1.0), n(52), "K"},
      {"1.0 at 61", real_of_value(1.0), n(61), "K"},
      {"1.0 at 62", real_of_value(1.0), n(62), "H"},
      {"1.0 at -1", real_of_value(1.0), n(-1), "H"},
      {"-1.0 at -1", real_of_value(-1.0), n(-1), "K"},
      {"1.0 at 64", real_of_value(1.0), n(64), "H"},
      {"1.0 at 65", real_of_value(1.0), n(65), "Z"},
      {"1.0 at -64", real_of_value(1.0), n(-64), "H"},
      {"1.0 at -65", real_of_value(1.0), n(-65), "Z"},
      {"post at 0", text("AB"), n(0), "65"},
      {"post at -1", text("AB"), n(-1), "66"},
      {"post at 2", text("AB"), n(2), "Z"},
      {"post at -3", text("AB"), n(-3), "Z"},
      {"byte 255", text("\xff"), n(0), "255"},
      {"bracket data at 1", data("[a[b]]"), n(1), "91"},
      {"bracket data at -1", data("[a[b]]"), n(-1), "93"},
      {"bracket data at 4", data("[a[b]]"), n(4), "Z"},
      {"data pair at 2", data_pair, n(2), "91"},
      {"array at 0", four_slots, n(0), "1"},
      {"array at 3", four_slots, n(3), "3"},
      {"array at -4", four_slots, n(-4), "1"},
      {"empty slot", four_slots, n(2), "Z"},
      {"array at 4", four_slots, n(4), "Z"},
      {"array at -5", four_slots, n(-5), "Z"},
      {"position K", text("AB"), leaf_of("K"), "65"},
      {"position list", text("AB"), list("KK"), "66"},
      {"position 2^64 + 1", text("AB"), numeral("18446744073709551617"), "66"},
      {"position -(2^64 + 1)", text("AB"), numeral("018446744073709551617"), "66"},
      {"numb position", text("AB"), numeral("00"), "Z"},
      {"real position", text("AB"), real_of_value(0.0), "Z"},
      {"malformed position", text("AB"), [] { return bit_list("KH", leaf("I")); }, "Z"},
      {"K", leaf_of("K"), n(0), "Z"},
      {"function", data("V(X J)"), n(0), "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call("look", r.x(), r.i())), r.want) << "look of " << r.what;
  value a = four_slots();
  EXPECT_EQ(call("look", a, num(1)).c, cray_slot(a.c, 1));
}

// A number too long to convert into binary still reads H just above its
// top: 10^3500000 has its top at index 11626750, and its negative too.
TEST_F(Element, LookAboveTheTopOfANumberPastTheConversionLimitIsH) {
  const std::string power = "1" + std::string(3500000, '0');
  for (const std::string& numeral : {power, "0" + power}) {
    for (int64_t i : {11626751, 11626752, 20000000}) {
      EXPECT_EQ(show(call("look", num(numeral), num(i))), "H") << numeral.size() << " bytes at " << i;
    }
  }
}

struct cork_row {
  const char* what;
  maker x;
  maker i;
  maker v;
  std::string want;
};

TEST_F(Element, CorkReplacesOneElement) {
  const cork_row rows[] = {
      {"5: clear the end marker", n(5), n(4), leaf_of("H"), "1"},
      {"5: set bit 10", n(5), n(10), leaf_of("K"), "261"},
      {"5: clear bit 10", n(5), n(10), leaf_of("H"), "5"},
      {"5: clear bit 0", n(5), n(0), leaf_of("H"), "005"},
      {"5: set -1", n(5), n(-1), leaf_of("K"), "7"},
      {"5: set -5", n(5), n(-5), leaf_of("K"), "Z"},
      {"5: a bit leaf by its first byte", n(5), n(-1), leaf_of("Kx"), "7"},
      {"5: a bit that is no leaf", n(5), n(0), n(1), "Z"},
      {"5: set a bit beyond any memory", n(5), n(int64_t(1) << 40), leaf_of("K"), "Z"},
      {"5: clear a bit beyond any memory", n(5), n(int64_t(1) << 40), leaf_of("H"), "5"},
      {"list of 5", list("KKKH"), n(4), leaf_of("H"), "1"},
      {"64: clear the end marker", n(64), n(8), leaf_of("H"), "0"},
      {"0: clear bit 1", n(0), n(1), leaf_of("H"), "K"},
      {"0: clear bit 0", n(0), n(0), leaf_of("H"), "00"},
      {"numb 0: clear bit 1", numeral("00"), n(1), leaf_of("H"), "Z"},
      {"numb 1/2: set bit 0", numeral("002"), n(0), leaf_of("K"), "2"},
      {"malformed list", [] { return bit_list("KX"); }, n(0), leaf_of("K"), "Z"},
      {"1.0: set 63", real_of_value(1.0), n(63), leaf_of("K"), "r-1"},
      {"1.0: set -1", real_of_value(1.0), n(-1), leaf_of("K"), "r-1"},
      {"1.5: clear 51", real_of_value(1.5), n(51), leaf_of("H"), "r1"},
      {"1.0: 64", real_of_value(1.0), n(64), leaf_of("K"), "Z"},
      {"1.0: -65", real_of_value(1.0), n(-65), leaf_of("K"), "Z"},
      {"1.0: bit 1", real_of_value(1.0), n(0), n(1), "Z"},
      {"post: 321", text("abc"), n(0), n(321), "cape[Abc]"},
      {"post: -1", text("abc"), n(0), n(-1), "cape[\xff" "bc]"},
      {"post: K", text("abc"), n(1), leaf_of("K"), std::string("cape[a") + '\0' + "c]"},
      {"post: at -1", text("abc"), n(-1), n(65), "cape[abA]"},
      {"post: a real", text("abc"), n(0), real_of_value(65.0), "Z"},
      {"post: a numb", text("abc"), n(0), numeral("00"), "Z"},
      {"post: at the length", text("abc"), n(3), n(65), "Z"},
      {"post: at -4", text("abc"), n(-4), n(65), "Z"},
      {"bracket data: a bracket", data("[a[b]]"), n(1), n(99), "Z"},
      {"bracket data: a byte", data("[a[b]]"), n(2), n(99), "[a[c]]"},
      {"bracket data: at -4", data("[a[b]]"), n(-4), n(10), "[\n[b]]"},
      {"bracket data: write [", data("[a[b]]"), n(0), n(91), "Z"},
      {"bracket data: write ]", data("[a[b]]"), n(0), n(93), "Z"},
      {"bracket data: out of range", data("[a[b]]"), n(4), n(65), "Z"},
      {"data pair", data_pair, n(0), n(65), "[Ab[c]]"},
      {"array: empty a slot", four_slots, n(1), leaf_of("U"), "(/ (/ (/ (/ cray 1) Z) Z) 3)"},
      {"array: at -1", four_slots, n(-1), data("[x]"), "(/ (/ (/ (/ cray 1) [a]) Z) [x])"},
      {"array: at 4", four_slots, n(4), n(0), "Z"},
      {"K", leaf_of("K"), n(0), leaf_of("K"), "Z"},
      {"numb position", text("abc"), numeral("00"), n(65), "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call("cork", r.x(), r.i(), r.v())), r.want) << "cork of " << r.what;
}

TEST_F(Element, CorkChangesAnUnsharedValueInPlace) {
  struct in_place_row {
    const char* what;
    maker x;
    maker v;
    bool in_place;
  };
  const in_place_row rows[] = {
      {"post", [] { return post("abc"); }, n(65), true},
      {"array", [] { return array({num(1), num(2)}); }, n(65), true},
      {"bracket leaf", [] { return term("[abc]"); }, n(65), true},
      {"data pair", data_pair, n(65), false},
      {"integer", [] { return num(5); }, leaf_of("H"), false},
      {"real", [] { return real(1.0); }, leaf_of("K"), false},
  };
  for (const auto& r : rows) {
    // Unshared: only the application, the argument list and the handler.
    value x = r.x();
    cell* c = x.c;
    std::string before = show(x);
    value changed = call("cork", std::move(x), num(0), r.v());
    EXPECT_EQ(changed.c == c, r.in_place) << r.what;
    // Shared: a second holder keeps seeing the old content.
    value held = r.x();
    value copy = call("cork", held, num(0), r.v());
    EXPECT_NE(copy.c, held.c) << r.what;
    EXPECT_EQ(show(held), before) << r.what;
    EXPECT_EQ(show(copy), show(changed)) << r.what;
    EXPECT_NE(show(copy), before) << r.what;
  }
}

TEST_F(Element, CorkOfAnArrayIntoItselfCopiesIt) {
  value x = array({num(1)});
  value r = call("cork", x, num(0), x);
  EXPECT_NE(r.c, x.c);
  EXPECT_EQ(cray_slot(r.c, 0), x.c);
  EXPECT_EQ(show(x), "(/ cray 1)");
  // An emptied slot reads back as Z.
  value u = call("cork", array({num(1)}), num(0), leaf("U"));
  EXPECT_EQ(show(call("look", u, num(0))), "Z");
}

struct trim_row {
  const char* what;
  maker s;
  maker i;
  maker j;
  std::string want;
};

value three() { return array({num(7), num(8), num(9)}); }

TEST_F(Element, TrimCutsSlices) {
  const trim_row rows[] = {
      {"post 0 2", text("abc"), n(0), n(2), "cape[ab]"},
      {"post -2 3", text("abc"), n(-2), n(3), "cape[bc]"},
      {"post 0 -1", text("abc"), n(0), n(-1), "cape[ab]"},
      {"post -1 2", text("abc"), n(-1), n(2), "cape[]"},
      {"post 1 1", text("abc"), n(1), n(1), "cape[]"},
      {"post 5 5", text("abc"), n(5), n(5), "cape[]"},
      {"post 2 1", text("abc"), n(2), n(1), "Z"},
      {"post 0 4", text("abc"), n(0), n(4), "Z"},
      {"post -4 1", text("abc"), n(-4), n(1), "Z"},
      {"post K 1", text("abc"), leaf_of("K"), n(1), "cape[a]"},
      {"post numb start", text("abc"), numeral("00"), n(1), "Z"},
      {"post numb end", text("abc"), n(0), numeral("001"), "Z"},
      {"array 1 1", three, n(1), n(1), "cray"},
      {"array 5 5", three, n(5), n(5), "Z"},
      {"array 0 3", three, n(0), n(3), "(/ (/ (/ cray 7) 8) 9)"},
      {"array -1 3", three, n(-1), n(3), "(/ cray 9)"},
      {"array with an empty slot", four_slots, n(1), n(3), "(/ (/ cray [a]) Z)"},
      {"bracket data 2 4", data("[a[bc]d]"), n(2), n(4), "[bc]"},
      {"bracket data 1 5", data("[a[bc]d]"), n(1), n(5), "[[bc]]"},
      {"bracket data 0 2", data("[a[bc]d]"), n(0), n(2), "Z"},
      {"bracket data 3 6", data("[a[bc]d]"), n(3), n(6), "Z"},
      {"bracket data 0 6", data("[a[bc]d]"), n(0), n(6), "[a[bc]d]"},
      {"bracket data 1 1", data("[a[bc]d]"), n(1), n(1), "[]"},
      {"bracket data 9 9", data("[a[bc]d]"), n(9), n(9), "[]"},
      {"bracket data 0 7", data("[a[bc]d]"), n(0), n(7), "Z"},
      {"data pair", data_pair, n(1), n(5), "[b[c]]"},
      {"integer", n(5), n(0), n(1), "Z"},
      {"real", real_of_value(1.0), n(0), n(1), "Z"},
      {"K", leaf_of("K"), n(0), n(0), "Z"},
  };
  for (const auto& r : rows) EXPECT_EQ(show(call("trim", r.s(), r.i(), r.j())), r.want) << "trim of " << r.what;
}

TEST_F(Element, TrimBuildsNewValuesSharingElements) {
  value a = three();
  value all = call("trim", a, num(0), num(3));
  EXPECT_NE(all.c, a.c);
  for (int64_t k = 0; k < 3; ++k) EXPECT_EQ(cray_slot(all.c, k), cray_slot(a.c, k));
  value e1 = call("trim", a, num(1), num(1));
  value e2 = call("trim", a, num(1), num(1));
  EXPECT_NE(e1.c, e2.c);
  EXPECT_NE(e1.c, call("cray").c);
  value z = term("[abc]");
  EXPECT_NE(call("trim", z, num(0), num(3)).c, z.c);
}

// Reading every element of a large value costs a constant per element, not
// a pass over the value: the bit strings of the numbers and the text of the
// bracket data made of parts are each computed once for the whole loop, and
// the byte string written now and then is written in place.
TEST_F(Element, ElementAccessOnLargeValuesIsNotQuadratic) {
  const int64_t n = 1000000 / workload_divisor;
  value p = post(std::string(n, 'x'));
  const unsigned char* payload = post_payload(p);
  value z = zits_make_bytes(std::string(n, 'y').data(), n);
  value a = cray_make_empty(n);
  // Bracket data appended one element at a time: [y] [y] ... as parts.
  value parts = leaf("[]");
  for (int64_t k = 0; k < n / 3; ++k) parts = app_make(std::move(parts), term("[y]"));
  // A number of a million bits, as a numeral and as a list.
  value big = bitstr_to_value(str_from_bytes(std::string(n / 8, '\x5a').append("\x01").data(), n / 8 + 1));
  value big_list = bitstr_to_bitlist(str_from_bytes(std::string(n / 8, '\x5a').append("\x01").data(), n / 8 + 1));
  const int64_t texts_before = operand_texts_made();
  int64_t ones = 0;
  for (int64_t k = 0; k < n; ++k) {
    value pos = num(k);
    EXPECT_EQ(leaf_tag(call("look", p, pos)), '1');
    EXPECT_EQ(leaf_tag(call("look", z, pos)), '1');
    EXPECT_EQ(leaf_tag(call("look", a, pos)), 'Z');
    ones += leaf_tag(call("look", big, pos)) == 'K';
    ones += leaf_tag(call("look", big_list, pos)) == 'K';
    if (k < n / 3 * 3) {
      EXPECT_EQ(show(call("look", parts, pos)), k % 3 == 1 ? "121" : k % 3 ? "93" : "91");
    }
    if (k % 4096 == 0) p = call("cork", std::move(p), pos, num(65));
  }
  EXPECT_EQ(ones, n);
  EXPECT_EQ(show(call("look", p, num(4096))), "65");
  EXPECT_EQ(post_payload(p), payload);
  // The two numbers' bit strings and the flattened text, once each.
  EXPECT_EQ(operand_texts_made() - texts_before, 3);
}

}  // namespace
