// Byte access inside values: rel in byte-string payloads and rec in bracket
// text (bounds tests, written in place only when nothing else holds the
// value), red in any leaf's text and rem in payloads (in place for every
// holder, refused where a write would break the value).
#include <climits>
#include <cstring>
#include <string>

#include "builtins/bytes/frame.h"
#include "core/values/zits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class ByteValues : public BuiltinTest {};

const char* const readers[] = {"h", "i", "j", "k"};
const char* const writers[] = {"l", "m", "n", "o"};
const int widths[] = {1, 2, 4, 8};

std::string name(const char* family, const char* letter) { return std::string(family) + letter; }

// An integer of any signed 64-bit value, INT64_MIN included.
value inum(int64_t k) {
  uint64_t m = k < 0 ? 0 - static_cast<uint64_t>(k) : static_cast<uint64_t>(k);
  return num((k < 0 ? "0" : "") + std::to_string(m));
}

// Calls a built-in by a computed name.
template <class... A>
value call_named(const std::string& n, A... args) {
  return call(n.c_str(), std::move(args)...);
}

// The unsigned little-endian integer of w bytes of s from k.
std::string load(const std::string& s, size_t k, int w) {
  uint64_t v = 0;
  for (int j = w; j-- > 0;) v = v * 256 + static_cast<unsigned char>(s[k + static_cast<size_t>(j)]);
  return std::to_string(v);
}

// 64 bytes (a header of two length digits) holding ")", NUL and high bytes.
std::string sample_payload() {
  std::string s;
  for (int j = 0; j < 64; ++j) s.push_back(static_cast<char>(j * 37 + 11));
  s[0] = ')';
  s[5] = '\0';
  s[63] = ')';
  return s;
}

// ---- rel ---------------------------------------------------------------------------

TEST_F(ByteValues, RelReadsThePayloadFromTheEndToo) {
  const std::string s = sample_payload();
  ASSERT_EQ(show(post(s)).substr(0, 5), "cape[");
  ASSERT_EQ(leaf_raw_bytes(post(s).c)[3], ')');  // "(" two digits ")"
  const int64_t n = 64;
  for (int w = 0; w < 4; ++w) {
    std::string r = name("rel", readers[w]);
    int width = widths[w];
    for (int64_t k : {int64_t(0), int64_t(1), int64_t(5), n - width}) {
      EXPECT_EQ(show(call_named(r, post(s), num(k))), load(s, static_cast<size_t>(k), width)) << r << " " << k;
      EXPECT_EQ(show(call_named(r, post(s), num(k - n))), load(s, static_cast<size_t>(k), width)) << r << " " << k - n;
    }
    for (int64_t k : {n - width + 1, n, -n - 1, INT64_MAX, INT64_MAX - 3, INT64_MIN})
      EXPECT_EQ(show(call_named(r, post(s), inum(k))), "Z") << r << " " << k;
    if (width > 1) {
      EXPECT_EQ(show(call_named(r, post(s), inum(1 - width))), "Z") << r;
    }
    // Every index of the empty string, and 2^64 - 1 as -1, K as 0.
    for (int64_t k : {int64_t(0), int64_t(-1), int64_t(1)}) EXPECT_EQ(show(call_named(r, post(""), num(k))), "Z") << r;
    EXPECT_EQ(show(call_named(r, post(s), num("18446744073709551615"))), width == 1 ? load(s, 63, 1) : "Z") << r;
    EXPECT_EQ(show(call_named(r, post(s), leaf("K"))), load(s, 0, width)) << r;
  }
  EXPECT_EQ(show(call("relk", post(std::string(8, '\xff')), num(0))), "18446744073709551615");
  EXPECT_EQ(show(call("reli", post("ab"), num(-1))), "Z");
  EXPECT_EQ(show(call("reli", post("ab"), num(-2))), "25185");
}

TEST_F(ByteValues, RelAndRemRefuseWhatIsNoByteStringOrNoIntegerIndex) {
  const char* names[] = {"relh", "relk", "rell", "relo", "remh", "remk", "reml", "remo"};
  for (const char* r : names) {
    bool writer = r[3] >= 'l';
    for (value x : {term("[abcdefgh]"), num(12345678), array({num(1)}), real(1.5), leaf("abcdefghij"),
                    apply1(leaf("relh"), post("abcdefgh"))}) {
      value out = writer ? call(r, x, num(0), num(1)) : call(r, x, num(0));
      EXPECT_EQ(show(out), "Z") << r << " " << show(x);
    }
    for (value i : {num("002"), real(0), post(""), leaf("I")}) {
      value out = writer ? call(r, post("abcdefgh"), i, num(1)) : call(r, post("abcdefgh"), i);
      EXPECT_EQ(show(out), "Z") << r << " " << show(i);
    }
    if (writer) {
      for (value v : {num("002"), real(1), post("a"), term("[a]")})
        EXPECT_EQ(show(call(r, post("abcdefgh"), num(0), v)), "Z") << r << " " << show(v);
    }
  }
}

TEST_F(ByteValues, RelWritesTheLowBytesOfTheTwosComplement) {
  struct row {
    const char* name;
    value v;
    std::string want;  // the payload after the write at index 1 of "........."
  };
  row table[] = {
      {"rell", num(65), ".A......."},
      {"rell", num(-1), ".\xff......."},
      {"rell", num(256), std::string(".\0.......", 9)},
      {"relm", num(4660), ".\x34\x12......"},
      {"relm", num(65537), std::string(".\x01\0......", 9)},
      {"reln", num("4294967361"), std::string(".A\0\0\0....", 9)},
      {"relo", num(-2), ".\xfe\xff\xff\xff\xff\xff\xff\xff"},
      {"relo", num("0340282366920938463463374607431768211455"), std::string(".\x01\0\0\0\0\0\0\0", 9)},
  };
  for (row& r : table) {
    value out = call(r.name, post("........."), num(1), r.v);
    ASSERT_TRUE(post_is(out)) << r.name;
    EXPECT_EQ(payload(out), r.want) << r.name << " " << show(r.v);
  }
  value s = call("relm", post("ab"), num(0), num(4660));
  EXPECT_EQ(show(call("reli", s, num(0))), "4660");
  EXPECT_EQ(show(call("relh", s, num(1))), "18");
}

TEST_F(ByteValues, RelWritesInPlaceOnlyWhatNothingElseHolds) {
  const std::string s = sample_payload();
  for (int w = 0; w < 4; ++w) {
    std::string wr = name("rel", writers[w]);
    // Held by the test: a new byte string, x unchanged.
    value x = post(s);
    value out = call_named(wr, x, num(-8), num(-1));
    ASSERT_TRUE(post_is(out)) << wr;
    EXPECT_NE(out.c, x.c) << wr;
    EXPECT_EQ(payload(x), s) << wr;
    std::string want = s;
    std::memset(&want[56], 0xff, static_cast<size_t>(widths[w]));
    EXPECT_EQ(payload(out), want) << wr;
    EXPECT_EQ(cell_count(out.c), 1u) << wr;
    // Held only by the call: the same leaf, changed.
    cell* c = x.c;
    value again = call_named(wr, std::move(x), num(56), num(-1));
    EXPECT_EQ(again.c, c) << wr;
    EXPECT_EQ(payload(again), want) << wr;
  }
}

TEST_F(ByteValues, ARefusedWriteChangesNothingSharedOrNot) {
  for (const char* family : {"rel", "rec"}) {
    bool zits = family[2] == 'c';
    for (int w = 0; w < 4; ++w) {
      std::string wr = name(family, writers[w]);
      value x = zits ? term("[abc]") : post("abc");
      std::string before = show(x);
      EXPECT_EQ(show(call_named(wr, x, num(3), num(7))), "Z") << wr;
      EXPECT_EQ(show(call_named(wr, x, num(-4), num(7))), "Z") << wr;
      EXPECT_EQ(show(x), before) << wr;
    }
  }
}

// ---- rec ---------------------------------------------------------------------------

TEST_F(ByteValues, RecReadsTheTextBetweenTheOuterBrackets) {
  struct row {
    const char* x;
    const char* name;
    int64_t i;
    const char* want;
  };
  const row table[] = {
      {"[ab]", "rech", 0, "97"},    {"[ab]", "rech", -1, "98"},   {"[ab]", "rech", -2, "97"},
      {"[ab]", "rech", -3, "Z"},    {"[ab]", "rech", 2, "Z"},     {"[ab]", "reci", 0, "25185"},
      {"[ab]", "reci", 1, "Z"},     {"[ab]", "reci", -1, "Z"},    {"[ab]", "recj", 0, "Z"},
      {"[ab]", "recj", -2, "Z"},    {"[a[b]]", "rech", 1, "91"},  {"[a[b]]", "rech", -1, "93"},
      {"[]", "rech", 0, "Z"},       {"[]", "rech", -1, "Z"},      {"[]", "reck", 0, "Z"},
      {"[abcdefgh]", "reck", 0, "7523094288207667809"},  // a to h, little-endian
      {"[abcdefgh]", "reck", 1, "Z"},
  };
  for (const row& r : table) EXPECT_EQ(show(call(r.name, term(r.x), num(r.i))), r.want) << r.x << " " << r.name << " " << r.i;
  // Bracket data held as an application reads its flattened text.
  value joined = apply1(term("[ab]"), term("[c]"));
  ASSERT_EQ(value_kind(joined.c), kind::zits);
  EXPECT_EQ(show(call("rech", joined, num(2))), "91");
  EXPECT_EQ(show(call("recj", joined, num(1))), load("ab[c]", 1, 4));
  EXPECT_EQ(show(call("rech", joined, num(5))), "Z");
  EXPECT_EQ(show(call("rech", term("[ab]"), num("18446744073709551615"))), "98");
  for (value x : {post("ab"), num(12), real(1), leaf("strlen")}) EXPECT_EQ(show(call("rech", x, num(0))), "Z") << show(x);
  for (value i : {num("002"), real(0), term("[0]")}) EXPECT_EQ(show(call("rech", term("[ab]"), i)), "Z") << show(i);
}

TEST_F(ByteValues, RecWritesKeepTheBracketsBalancedAndInOrder) {
  struct row {
    const char* x;
    const char* name;
    int64_t i;
    int64_t v;
    const char* want;  // the text after the write, or Z
  };
  const row table[] = {
      {"[ab]", "recl", 0, 'z', "[zb]"},
      {"[ab]", "recl", 0, '[', "Z"},
      {"[ab]", "recl", 0, ']', "Z"},
      {"[a[b]]", "recl", 3, ']', "[a[b]]"},
      {"[a[b]]", "recl", 1, '[', "[a[b]]"},
      {"[ab]", "recl", 1, -1, "[a\xff]"},
      {"[ab]", "recm", 0, 23899, "[[]]"},  // "[" then "]": an empty element
      {"[[]]", "recm", 0, '[' + 256 * '[', "Z"},
      {"[[]]", "recm", 0, ']' + 256 * 'a', "Z"},
      {"[[]]", "recm", 0, 'x' + 256 * 'y', "[xy]"},
      {"[[]]", "recm", 0, ']' + 256 * '[', "Z"},  // same weight, out of order
      {"[a[]]", "recm", 1, ']' + 256 * '[', "Z"},
      {"[[[]]]", "recm", 1, ']' + 256 * '[', "[[][]]"},  // in order one level down
      {"[[ab]]", "recn", 0, '[' + 256 * ('x' + 256 * ('y' + 256 * ']')), "[[xy]]"},
      {"[[ab]]", "recn", 0, ']' + 256 * ('x' + 256 * ('y' + 256 * '[')), "Z"},
      {"[abcdefgh]", "reco", 0, 0x5d6867666564635b, "[[cdefgh]]"},
  };
  for (const row& r : table) {
    value out = call(r.name, term(r.x), num(r.i), num(r.v));
    EXPECT_EQ(term_text(out), r.want) << r.x << " " << r.name << " " << r.i;
  }
  for (int w = 0; w < 4; ++w) {
    std::string wr = name("rec", writers[w]);
    EXPECT_EQ(show(call_named(wr, term("[]"), num(0), num(1))), "Z") << wr;
    EXPECT_EQ(show(call_named(wr, term("[]"), num(-1), num(1))), "Z") << wr;
  }
}

TEST_F(ByteValues, RecWritesInPlaceOnlyAnUnsharedLeaf) {
  // Held by the test: a new leaf, x unchanged.
  value x = term("[abc]");
  value out = call("recl", x, num(1), num('B'));
  EXPECT_NE(out.c, x.c);
  EXPECT_EQ(term_text(out), "[aBc]");
  EXPECT_EQ(term_text(x), "[abc]");
  // Held only by the call: the leaf itself.
  cell* c = x.c;
  out = call("recm", std::move(x), num(-2), num('X' + 256 * 'Y'));
  EXPECT_EQ(out.c, c);
  EXPECT_EQ(term_text(out), "[aXY]");
  // An application is written on a copy, and the result is one leaf.
  value joined = apply1(term("[ab]"), term("[c]"));
  out = call("recl", joined, num(0), num('A'));
  ASSERT_TRUE(cell_is_leaf(out.c));
  EXPECT_EQ(term_text(out), "[Ab[c]]");
  EXPECT_EQ(value_kind(out.c), kind::zits);
  out = call("recl", std::move(joined), num(-2), num('C'));
  EXPECT_EQ(term_text(out), "[ab[C]]");
}

TEST(ZitsStore, BalancesWhenTheWeightsMatchAndNoGroupClosesEarly) {
  auto balances = [](const char* t, int64_t at, const char* b) {
    return zits_store_balances(reinterpret_cast<const unsigned char*>(t), at, reinterpret_cast<const unsigned char*>(b),
                               static_cast<int64_t>(std::strlen(b)));
  };
  EXPECT_TRUE(balances("ab", 0, "xy"));
  EXPECT_TRUE(balances("ab", 0, "[]"));
  EXPECT_FALSE(balances("ab", 0, "]["));
  EXPECT_FALSE(balances("[]", 0, "]["));
  EXPECT_TRUE(balances("[[]]", 1, "]["));
  EXPECT_FALSE(balances("a[[]]", 0, "]["));
  EXPECT_TRUE(balances("[a[]]", 2, "]["));
  EXPECT_FALSE(balances("[]", 0, "[["));
  EXPECT_TRUE(balances("[]x", 1, "]"));
}

// ---- red ---------------------------------------------------------------------------

TEST_F(ByteValues, RedReadsEveryKindOfLeafAfterItsKindByte) {
  value s = post("abc");
  EXPECT_EQ(show(call("redh", s, num(0))), "99");  // the length digit c
  EXPECT_EQ(show(call("redh", s, num(1))), "41");  // ")"
  EXPECT_EQ(show(call("redh", s, num(2))), "97");
  EXPECT_EQ(show(call("redh", s, num(5))), "Z");
  EXPECT_EQ(show(call("redh", s, num(-3))), "98");  // -3 is 3, not counted from the end
  EXPECT_EQ(show(call("redh", s, num(-2))), "97");
  EXPECT_EQ(show(call("redk", real(1.0), num(0))), "4607182418800017408");
  EXPECT_EQ(show(call("redk", real(1.0), num(1))), "Z");
  EXPECT_EQ(show(call("redh", num(1234), num(2))), "52");
  EXPECT_EQ(show(call("redh", term("[ab]"), num(2))), "93");
  EXPECT_EQ(show(call("redi", leaf("strlen"), num(0))), load("trlen", 0, 2));
  EXPECT_EQ(show(call("redh", leaf("K"), num(0))), "Z");
  value element = num(7);
  value a = array({element, leaf("U"), num(8)});  // U: an empty slot
  EXPECT_EQ(show(call("redk", a, num(0))), std::to_string(reinterpret_cast<uintptr_t>(element.c)));
  EXPECT_EQ(show(call("redk", a, num(8))), "0");
  EXPECT_EQ(show(call("redj", a, num(20))), load(std::string(reinterpret_cast<const char*>(leaf_bytes(a.c)) + 1, 24), 20, 4));
  EXPECT_EQ(show(call("redk", a, num(17))), "Z");
  EXPECT_EQ(show(call("redh", apply1(leaf("f"), num(1)), num(0))), "Z");
  EXPECT_EQ(show(call("redh", s, real(0))), "Z");
}

TEST_F(ByteValues, RedWritesInPlaceForEveryHolder) {
  value x = real(1.0);
  value out = call("redo", x, num(0), num("4611686018427387904"));  // the image of 2.0
  EXPECT_EQ(out.c, x.c);
  EXPECT_EQ(show(x), "r2");
  value s = post("abc");
  out = call("redl", s, num(2), num(-1));  // the magnitude: 1
  EXPECT_EQ(out.c, s.c);
  EXPECT_EQ(payload(s), std::string("\x01" "bc"));
  out = call("redm", s, num(-3), num(0x5a59));
  EXPECT_EQ(payload(s), std::string("\x01YZ"));
  value z = term("[a[b]c]");
  out = call("redm", z, num(2), num('x' + 256 * ']'));
  EXPECT_EQ(term_text(z), "[a[x]c]");
}

TEST_F(ByteValues, RedRefusesWritesThatWouldBreakTheLeaf) {
  struct row {
    value x;
    const char* name;
    int64_t i;
    int64_t v;
  };
  value element = num(7);
  row table[] = {
      {post("abc"), "redl", 0, 'd'},            // the length digit
      {post("abc"), "redl", 1, ')'},            // the ")"
      {post("abc"), "redm", 1, 0x6161},         // ")" and the payload
      {post("abc"), "redl", 5, 'x'},            // past the text
      {array({element}), "redo", 0, 0},         // a slot
      {array({element}), "redl", 3, 0},
      {term("[ab]"), "redl", 2, ']'},           // the closing bracket
      {term("[ab]"), "redl", 0, '['},           // unbalanced
      {term("[[]]"), "redm", 0, ']' + 256 * '['},
      {num(123), "redl", 0, 'x'},               // no digit
      {num(123), "redm", 0, '4'},               // "4" and a NUL
      {leaf("strlen"), "redl", 0, 'x'},         // a name
      {leaf("K"), "redl", 0, 0},
      {real(1), "redl", 8, 0},
  };
  for (row& r : table) {
    std::string before = show(r.x) + term_text(r.x);
    EXPECT_EQ(show(call(r.name, r.x, num(r.i), num(r.v))), "Z") << before << " " << r.name << " " << r.i;
    EXPECT_EQ(show(r.x) + term_text(r.x), before) << r.name << " " << r.i;
  }
  EXPECT_EQ(show(call("redl", apply1(leaf("f"), num(1)), num(0), num(1))), "Z");
  EXPECT_EQ(show(call("redl", post("abc"), num(2), real(1))), "Z");
  EXPECT_EQ(show(call("redl", post("abc"), num("002"), num(1))), "Z");
}

TEST_F(ByteValues, ANumeralWhoseDigitsAreWrittenReadsAsItsNewText) {
  value n = num(123);
  call("redl", n, num(0), num('9'));
  int64_t small;
  ASSERT_TRUE(leaf_small_int(n.c, &small));
  EXPECT_EQ(small, 193);
  EXPECT_EQ(show(call("plus", n, num(1))), "194");
  value negative = num(-5);
  call("redl", negative, num(0), num('0'));
  EXPECT_EQ(value_kind(negative.c), kind::numb);  // "00": still a numeral
  // A long numeral keeps its value in limbs, which a write drops; so does
  // the operators' cache of the bits of large numbers.
  value big = num(std::string(200, '7'));
  EXPECT_EQ(show(call("look", big, num(1))), "K");  // 4m + 3: bit 1 of the list is the sign
  EXPECT_EQ(show(call("cent", big, num(10))), "7");
  call("redl", big, num(198), num('4'));
  EXPECT_EQ(show(call("cent", big, num(10))), "4");
  EXPECT_EQ(show(call("look", big, num(2))), show(call("look", num(std::string(199, '7') + "4"), num(2))));
  EXPECT_EQ(show(call("look", big, num(2))), "H");
  // A number that ends in the numeral, and bracket data that holds a
  // written bracket leaf, show the change too.
  value tail = num(std::string(200, '7'));
  value list = bit_list("KH", tail);
  EXPECT_EQ(show(call("look", list, num(4))), "K");
  call("redl", tail, num(198), num('4'));
  EXPECT_EQ(show(call("look", list, num(4))), "H");
  value part = term("[" + std::string(100, 'a') + "]");
  value joined = apply1(part, term("[c]"));
  EXPECT_EQ(show(call("rech", joined, num(0))), "97");
  call("redl", part, num(0), num('x'));
  EXPECT_EQ(show(call("rech", joined, num(0))), "120");
  // A numeral made by arithmetic whose text is written when first read.
  value product = call("mult", num(std::string(30, '9')), num(std::string(30, '9')));
  call("redl", product, num(0), num('0'));
  std::string text = term_text(product);
  EXPECT_EQ(text.substr(0, 3), "909");
  EXPECT_EQ(show(call("dash", product, num(text))), "0");
}

// ---- rem ---------------------------------------------------------------------------

TEST_F(ByteValues, RemReadsAndWritesThePayloadForEveryHolder) {
  value s = post("abc");
  EXPECT_EQ(show(call("remh", s, num(0))), "97");
  EXPECT_EQ(show(call("remh", s, num(-1))), "98");  // -1 is 1, not the last byte
  EXPECT_EQ(show(call("remi", s, num(1))), load("abc", 1, 2));
  EXPECT_EQ(show(call("remi", s, num(2))), "Z");
  EXPECT_EQ(show(call("remh", post(""), num(0))), "Z");
  value out = call("reml", s, num(0), num(-1));
  EXPECT_EQ(out.c, s.c);
  EXPECT_EQ(payload(s), "\x01" "bc");
  const std::string p = sample_payload();
  for (int w = 0; w < 4; ++w) {
    value x = post(p);
    std::string wr = name("rem", writers[w]), rd = name("rem", readers[w]);
    out = call_named(wr, x, num(64 - widths[w]), num(-2));
    EXPECT_EQ(out.c, x.c) << wr;
    EXPECT_EQ(show(call_named(rd, x, num(64 - widths[w]))), "2") << wr;
    EXPECT_EQ(show(call_named(wr, x, num(65 - widths[w]), num(1))), "Z") << wr;
    EXPECT_EQ(show(call_named(rd, x, num(65 - widths[w]))), "Z") << rd;
    EXPECT_EQ(show(call_named(wr, x, num("18446744073709551615"), num(1))), "Z") << wr;
    EXPECT_EQ(payload(x).substr(0, 56), p.substr(0, 56)) << wr;
  }
}

}  // namespace
