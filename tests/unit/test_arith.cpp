#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <unistd.h>

#include "builtin_harness.h"
#include "core/terms/annotate.h"
#include "core/numbers/bits.h"
#include "support/fdout.h"

using harness::call;
using harness::make;
using harness::show;

namespace {

class Arith : public harness::Builtins {};

const char* const ops[] = {"plus", "dash", "mult", "over", "cent", "powa"};

std::string run(const char* op, const std::string& a, const std::string& b) { return show(call(op, make(a), make(b))); }

// The kind of the result of op on representatives of every pair of kinds:
// rows a, columns b, in the order of `kinds`; Z for the leaf Z.
TEST_F(Arith, KindPairs) {
  const std::string reps[] = {"i2", "o2.5", "r1.5", "axyz", "upq[r]", "ci1|i2|i3", "eK"};
  struct table {
    const char* op;
    const char* rows[7];
  } const tables[] = {
      {"plus", {"iorauZZ", "oorauZZ", "rrrauZZ", "aaaaaZZ", "uuuauZZ", "ZZZZZcZ", "ZZZZZZZ"}},
      {"dash", {"iorZZZZ", "oorZZZZ", "rrrZZZZ", "aZZZZZZ", "uZZZuZZ", "cZZZZZZ", "ZZZZZZZ"}},
      {"mult", {"ioraucZ", "oorZZZZ", "rrrZZZZ", "aZZZZZZ", "uZZZZZZ", "cZZZZZZ", "ZZZZZZZ"}},
      {"over", {"irrZZZZ", "rZrZZZZ", "rrrZZZZ", "ZZZZZZZ", "ZZZZZZZ", "ccccccZ", "ZZZZZZZ"}},
      {"cent", {"iorZZcZ", "oorZZcZ", "rrrZZcZ", "ZZZZZcZ", "ZZZZZcZ", "ZZZZZcZ", "ZZZZZZZ"}},
      {"powa", {"irrZZZZ", "oZrZZZZ", "rrrZZZZ", "ZZZZZZZ", "ZZZZZZZ", "ccccccZ", "ZZZZZZZ"}},
  };
  for (const table& t : tables) {
    for (int i = 0; i < 7; ++i) {
      std::string got;
      for (int j = 0; j < 7; ++j) {
        value r = call(t.op, make(reps[i]), make(reps[j]));
        got += leaf_is(r, "Z") ? 'Z' : static_cast<char>(value_kind(r.c));
      }
      EXPECT_EQ(got, t.rows[i]) << t.op << " row " << reps[i];
    }
  }
}

struct row {
  const char* op;
  const char* a;
  const char* b;
  const char* want;
};

void check_rows(std::initializer_list<row> rows) {
  for (const row& r : rows) EXPECT_EQ(run(r.op, r.a, r.b), r.want) << r.op << " " << r.a << " " << r.b;
}

TEST_F(Arith, Plus) {
  check_rows({
      {"plus", "i2", "i3", "i5"},
      {"plus", "i05", "i3", "i02"},
      {"plus", "i999999999999999999", "i1", "i1000000000000000000"},
      {"plus", "i99999999999999999999", "i1", "i100000000000000000000"},
      {"plus", "i0999999999999999999", "i0999999999999999999", "i01999999999999999998"},
      {"plus", "o2.5", "i1", "o3.5"},
      {"plus", "i1", "o2.5", "o3.5"},
      {"plus", "o0.5", "r1", "r1.5"},
      {"plus", "aab", "i12", "aab12"},
      {"plus", "i05", "aab", "a05ab"},
      {"plus", "r1.5", "ax", "a+1.5000000000000000e+0000x"},
      {"plus", "a", "r1e100", "a+1.0000000000000000e+0100"},
      {"plus", "i0", "a", "a0"},
      {"plus", "o0", "a", "a00"},
      {"plus", "a", "a", "a"},
      {"plus", "u", "u", "u"},
      {"plus", "u[a]", "u[b]c", "u[a][b]c"},
      {"plus", "uab", "i5", "uab5"},
      {"plus", "ux", "ay", "axy"},
      {"plus", "ax", "uy", "axy"},
      {"plus", "ci1|_", "ci2", "ci1|_|i2"},
      {"plus", "c", "a", "eZ"},
      {"plus", "i1", "c", "eZ"},
      {"plus", "eK", "i1", "eZ"},
      {"plus", "i1", "eK", "eZ"},
      {"plus", "ci1", "eK", "eZ"},
      {"plus", "rinf", "r-inf", "rnan"},
  });
}

TEST_F(Arith, Dash) {
  check_rows({
      {"dash", "i2", "i3", "i01"},
      {"dash", "i01000000000000000000", "i1", "i01000000000000000001"},
      {"dash", "aabc", "i1", "abc"},
      {"dash", "aabc", "i01", "aab"},
      {"dash", "aabc", "i0", "aabc"},
      {"dash", "aabc", "i3", "a"},
      {"dash", "aabc", "i03", "a"},
      {"dash", "aabc", "i4", "eZ"},
      {"dash", "aabc", "i04", "eZ"},
      {"dash", "a", "i0", "a"},
      {"dash", "u", "i0", "u"},
      {"dash", "uabc", "i1", "ubc"},
      {"dash", "ua[bc]", "i1", "u[bc]"},
      {"dash", "ci7|i8|i9", "i1", "ci7|i8"},
      {"dash", "ci7|_|i9", "i01", "c_|i9"},
      {"dash", "ci7|i8|i9", "i3", "c"},
      {"dash", "ci7|i8|i9", "i03", "c"},
      {"dash", "ci7|i8|i9", "i4", "eZ"},
      // Counts are taken modulo 2^64 as signed numbers.
      {"dash", "aabc", "i18446744073709551615", "aab"},
      {"dash", "aabc", "i18446744073709551616", "aabc"},
      {"dash", "aabc", "i9223372036854775808", "eZ"},
      {"dash", "ci1", "i09223372036854775808", "eZ"},
      {"dash", "uabc", "i9223372036854775808", "eZ"},
      {"dash", "i5", "aabc", "eZ"},
      {"dash", "aabc", "o1", "eZ"},
      {"dash", "aab", "aab", "eZ"},
      {"dash", "ci1", "ci1", "eZ"},
      {"dash", "ci1", "r1", "eZ"},
      {"dash", "i1", "ci1", "eZ"},
      {"dash", "i1", "o0.5", "o0.5"},
      {"dash", "o0.5", "i1", "o-0.5"},
      {"dash", "o0.5", "r1", "r-0.5"},
  });
}

// A cut that ends inside a bracket group would make a bracket leaf whose
// text does not balance; it gives Z.
TEST_F(Arith, DashKeepsBracketTextBalanced) {
  check_rows({
      {"dash", "ua[bc]", "i01", "eZ"},
      {"dash", "u[b]]", "i2", "eZ"},
      {"dash", "u[[x]]y", "i01", "u[[x]]"},
  });
}

TEST_F(Arith, DashPairsTwoZits) {
  value a = make("uab"), b = make("u[c]");
  value r = call("dash", a, b);
  ASSERT_FALSE(cell_is_leaf(r));
  EXPECT_EQ(cell_left(r.c), a.c);
  EXPECT_EQ(cell_right(r.c), b.c);
  EXPECT_EQ(value_kind(r.c), kind::zits);
  EXPECT_EQ(show(r), "uab[[c]]");
}

TEST_F(Arith, Mult) {
  check_rows({
      {"mult", "axy", "i3", "axyxyxy"},
      {"mult", "i3", "axy", "axyxyxy"},
      {"mult", "axy", "i1", "axy"},
      {"mult", "axy", "i0", "a"},
      {"mult", "axy", "i01", "eZ"},
      {"mult", "u[x][y]", "i2", "u[x][y][x][y]"},
      {"mult", "i0", "uab", "u"},
      {"mult", "ci1|i2", "i3", "ci1|i2|i1|i2|i1|i2"},
      {"mult", "ci1|_", "i2", "ci1|_|i1|_"},
      {"mult", "c", "i5", "c"},
      {"mult", "ci1", "i0", "c"},
      {"mult", "a", "i4611686018427387904", "a"},
      {"mult", "c", "i4611686018427387904", "c"},
      {"mult", "aab", "i18446744073709551619", "aababab"},
      {"mult", "aab", "aab", "eZ"},
      {"mult", "ci1", "ci1", "eZ"},
      {"mult", "uab", "uab", "eZ"},
      {"mult", "aab", "o1", "eZ"},
      {"mult", "ci1", "r1", "eZ"},
      {"mult", "r1", "ci1", "eZ"},
      {"mult", "i6", "i07", "i042"},
      {"mult", "i4294967296", "i4294967296", "i18446744073709551616"},
      {"mult", "i099999999999", "i99999999999", "i09999999999800000000001"},
      {"mult", "i3", "o0.5", "o1.5"},
      {"mult", "o0.5", "o-0.5", "o-0.25"},
      {"mult", "r1.5", "i2", "r3"},
  });
}

TEST_F(Arith, OverAndCent) {
  check_rows({
      {"over", "ci1|i2", "i5", "ci1|i2|i5"},
      {"over", "ci1|i2", "eK", "eZ"},
      {"over", "ci1", "ci2", "ci1|ci2"},
      {"over", "i5", "ci1", "eZ"},
      {"over", "o1", "o0.5", "eZ"},
      {"over", "i1", "o0.5", "r2"},
      {"over", "o1", "i4", "r0.25"},
      {"over", "i7", "i0", "eZ"},
      {"over", "r1", "r0", "rinf"},
      {"over", "i7", "i2", "i3"},
      {"over", "i07", "i2", "i04"},
      {"over", "i7", "i02", "i04"},
      {"over", "i07", "i02", "i3"},
      {"over", "i0", "i03", "i0"},
      {"over", "i0100000000000000000000", "i7", "i014285714285714285715"},
      {"over", "i100000000000000000000", "i7", "i14285714285714285714"},
      {"cent", "ax", "ci1|i2", "cax|i1|i2"},
      {"cent", "ci1", "ci2", "cci1|i2"},
      {"cent", "ci1", "i5", "eZ"},
      {"cent", "eK", "ci1", "eZ"},
      {"cent", "i1", "o0.5", "o0"},
      {"cent", "o2.5", "i1", "o0.5"},
      {"cent", "o-2.5", "i1", "o0.5"},
      {"cent", "o1", "o0", "eZ"},
      {"cent", "i7", "i3", "i1"},
      {"cent", "i07", "i3", "i2"},
      {"cent", "i7", "i03", "i2"},
      {"cent", "i07", "i03", "i1"},
      {"cent", "i06", "i3", "i0"},
      {"cent", "i5", "i0", "eZ"},
      {"cent", "i0100000000000000000000", "i7", "i5"},
      {"cent", "r-7.5", "r2", "r-1.5"},
      {"cent", "r1", "r0", "rnan"},
  });
}

TEST_F(Arith, Powa) {
  check_rows({
      {"powa", "i2", "i10", "i1024"},
      {"powa", "i02", "i3", "i08"},
      {"powa", "i02", "i2", "i4"},
      {"powa", "i2", "i01", "i0"},
      {"powa", "i01", "i01", "i0"},
      {"powa", "i0", "i0", "i1"},
      {"powa", "i2", "i100", "i1267650600228229401496703205376"},
      {"powa", "i1", "i1000000000000000000000000000000", "i1"},
      {"powa", "i01", "i1000000000000000000000000000001", "i01"},
      {"powa", "i01", "i1000000000000000000000000000000", "i1"},
      {"powa", "i0", "i1000000000000000000000000000000", "i0"},
      {"powa", "o2", "i10", "o1024"},
      {"powa", "o2", "i03", "o0.125"},
      {"powa", "o2", "i0", "o1"},
      {"powa", "o3", "i5", "o243"},
      {"powa", "o3", "i01", "eZ"},
      {"powa", "o3", "i0", "o1"},
      {"powa", "o1.5", "i2", "o2.25"},
      {"powa", "o-1.5", "i3", "o-3.375"},
      {"powa", "o-1", "i1000000000000000000000000000001", "o-1"},
      {"powa", "o-1", "i1000000000000000000000000000000", "o1"},
      {"powa", "o0", "i1000000000000000000000000000000", "o0"},
      {"powa", "o2", "i576460752303423488", "eZ"},
      {"powa", "o2", "o2", "eZ"},
      {"powa", "i2", "o0.5", "r1.4142135623730951"},
      {"powa", "r2", "i3", "r8"},
      {"powa", "ci1", "aab", "ci1|aab"},
      {"powa", "i2", "ci1", "eZ"},
      {"powa", "aab", "i2", "eZ"},
  });
}

// The fast power of 2 applies to the numeral leaf "004" only; the numb 2
// written as a bit list takes the general path, with the same values.
TEST_F(Arith, PowerOfTwoOnlyForTheNumeral) {
  value two_list = bitstr_to_bitlist(value_bits(make("o2")));
  EXPECT_EQ(show(call("powa", two_list, make("i10"))), "o1024");
  EXPECT_EQ(show(call("powa", two_list, make("i01"))), "eZ");
  EXPECT_EQ(show(call("powa", make("o2"), make("i01"))), "o0.5");
}

// Requests whose results cannot be held give Z (computing any of them
// would not end: the test's safety limit catches one that tries).  A byte
// string or bracket text cannot be held past the 2^47 bytes of a
// process's address space.
TEST_F(Arith, SizesThatCannotFitGiveZ) {
  check_rows({
      {"mult", "axy", "i4611686018427387904", "eZ"},
      {"mult", "i4611686018427387904", "uxy", "eZ"},
      {"mult", "ax", "i140737488355329", "eZ"},
      {"mult", "i70368744177665", "uxy", "eZ"},
      {"mult", "ci1|i2", "i33554432", "eZ"},
      {"mult", "ci1|i2", "i4611686018427387904", "eZ"},
      {"powa", "i2", "i1000000000000000000", "eZ"},
      {"powa", "i2", "i10000000000000000000000000000", "eZ"},
      {"powa", "i10", "i300000000", "eZ"},
      {"powa", "o2", "i1000000000", "eZ"},
      {"powa", "o0.5", "i1000000000000", "eZ"},
      {"powa", "o3", "i100000000000000000000", "eZ"},
  });
  std::string huge = "i" + std::string(1000000, '9');
  for (const char* base : {"i2", "i02", "o2", "o3", "o0.5"})
    EXPECT_EQ(run("powa", base, huge), "eZ") << base;
  EXPECT_EQ(run("powa", "i01", huge), "i01");
  EXPECT_EQ(run("powa", "o1", huge), "o1");
}

// A two-element array repeated to exactly the largest count fits; one more
// element does not.
TEST_F(Arith, ArrayCountLimit) {
  value one = make("ci1");
  value big = call("mult", one, hint_from_i64(cray_max_count - 1));
  ASSERT_EQ(cray_count(big), cray_max_count - 1);
  value full = call("plus", big, one);
  EXPECT_EQ(cray_count(full), cray_max_count);
  EXPECT_TRUE(leaf_is(call("plus", full, one), "Z"));
  EXPECT_TRUE(leaf_is(call("over", full, make("i1")), "Z"));
  EXPECT_TRUE(leaf_is(call("cent", make("i1"), full), "Z"));
  EXPECT_TRUE(leaf_is(call("powa", full, make("i1")), "Z"));
  EXPECT_EQ(cray_count(call("over", big, make("i1"))), cray_max_count);
  big = value();
  full = value();
  EXPECT_EQ(cell_count(cray_slot(one.c, 0)), 1u) << "every slot released";
}

// A program can build number-shaped terms whose inside is not a list of
// bits; every operator gives Z for them where it reads them as numbers.
TEST_F(Arith, MalformedNumbersGiveZ) {
  auto J = [](value b, value rest) { return apply2(harness::leaf("J"), std::move(b), std::move(rest)); };
  auto L = harness::leaf;
  const value bad[] = {
      J(L("K"), L("X")),                       // ends in a void leaf
      J(L("K"), J(L("Q"), L("K"))),            // a bit that is no boolean
      J(L("H"), app_make(L("X"), L("Y"))),     // a numb whose rest is no list
      J(L("K"), L("12,")),                     // ends in a digit leaf with junk
      L("1,"),                                 // a digit leaf with junk
      L("00,"),
  };
  for (const value& v : bad) {
    for (const char* op : ops) {
      for (const char* other : {"i3", "o2.5", "r1.5", "axy", "uxy"}) {
        EXPECT_TRUE(leaf_is(call(op, v, make(other)), "Z")) << op << " " << other;
        EXPECT_TRUE(leaf_is(call(op, make(other), v), "Z")) << op << " " << other;
      }
      EXPECT_TRUE(leaf_is(call(op, v, v), "Z")) << op;
    }
    EXPECT_TRUE(leaf_is(call("mult", make("ci1"), v), "Z"));
    EXPECT_TRUE(leaf_is(call("dash", make("ci1"), v), "Z"));
    // As an element of an array a bad list is just a value.
    EXPECT_EQ(cray_count(call("over", make("ci1"), v)), 2);
    EXPECT_EQ(cray_count(call("cent", v, make("ci1"))), 2);
  }
}

// A digit leaf with any other byte at any place is no number.
TEST_F(Arith, DigitLeavesWithOtherBytes) {
  for (int junk : {0x2f, 0x3a, 0x20, 0x61, 0xb0, 0x80}) {
    for (size_t at = 1; at < 21; ++at) {
      std::string t(21, '7');
      t[at] = static_cast<char>(junk);
      EXPECT_TRUE(leaf_is(call("plus", harness::leaf(t), make("i1")), "Z")) << at << " " << int(junk);
      EXPECT_TRUE(leaf_is(call("mult", make("axy"), harness::leaf(t)), "Z")) << at << " " << int(junk);
    }
  }
  EXPECT_EQ(show(call("plus", harness::leaf(std::string(21, '7')), make("i1"))), "i777777777777777777778");
}

// Bit lists of integers and numbs are read by value.
TEST_F(Arith, BitListOperands) {
  auto list = [](const char* desc) { return bitstr_to_bitlist(value_bits(make(desc))); };
  EXPECT_EQ(show(call("plus", list("i12"), make("i30"))), "i42");
  EXPECT_EQ(show(call("mult", list("o1.5"), list("i02"))), "o-3");
  EXPECT_EQ(show(call("dash", make("aabcdef"), list("i2"))), "acdef");
  EXPECT_EQ(show(call("plus", make("a"), list("i05"))), "a05");
  EXPECT_EQ(show(call("powa", list("o1.5"), list("i2"))), "o2.25");
}

// Small integers end at 2^63 - 1 in magnitude and 128-bit ones at 38
// digits: sums, differences, products and quotients at those bounds and
// just past them, each computed by the path that holds it (machine
// integers, 128 bits, limbs).
TEST_F(Arith, IntegersAroundTheMachineBounds) {
  check_rows({
      {"plus", "i9223372036854775806", "i1", "i9223372036854775807"},
      {"plus", "i9223372036854775807", "i1", "i9223372036854775808"},
      {"plus", "i9223372036854775807", "i9223372036854775807", "i18446744073709551614"},
      {"plus", "i09223372036854775807", "i01", "i09223372036854775808"},
      {"plus", "i09223372036854775807", "i09223372036854775807", "i018446744073709551614"},
      {"plus", "i09223372036854775807", "i9223372036854775807", "i0"},
      {"plus", "i4611686018427387903", "i1", "i4611686018427387904"},
      {"plus", "i04611686018427387904", "i01", "i04611686018427387905"},
      {"plus", "i9223372036854775808", "i01", "i9223372036854775807"},
      {"plus", "i09223372036854775808", "i1", "i09223372036854775807"},
      {"plus", "i99999999999999999999999999999999999999", "i1", "i100000000000000000000000000000000000000"},
      {"plus", "i99999999999999999999999999999999999999", "i99999999999999999999999999999999999999", "i199999999999999999999999999999999999998"},
      {"plus", "i099999999999999999999999999999999999999", "i099999999999999999999999999999999999999", "i0199999999999999999999999999999999999998"},
      {"dash", "i09223372036854775807", "i1", "i09223372036854775808"},
      {"dash", "i09223372036854775807", "i2", "i09223372036854775809"},
      {"dash", "i9223372036854775807", "i01", "i9223372036854775808"},
      {"dash", "i09223372036854775807", "i9223372036854775807", "i018446744073709551614"},
      {"dash", "i9223372036854775807", "i09223372036854775807", "i18446744073709551614"},
      {"dash", "i0", "i9223372036854775807", "i09223372036854775807"},
      {"dash", "i0", "i09223372036854775807", "i9223372036854775807"},
      {"dash", "i0", "i9223372036854775808", "i09223372036854775808"},
      {"dash", "i0", "i09223372036854775808", "i9223372036854775808"},
      {"dash", "i9223372036854775808", "i1", "i9223372036854775807"},
      {"dash", "i099999999999999999999999999999999999999", "i99999999999999999999999999999999999999", "i0199999999999999999999999999999999999998"},
      {"mult", "i3037000499", "i3037000499", "i9223372030926249001"},
      {"mult", "i3037000500", "i3037000500", "i9223372037000250000"},
      {"mult", "i03037000500", "i3037000500", "i09223372037000250000"},
      {"mult", "i4294967296", "i2147483648", "i9223372036854775808"},
      {"mult", "i04294967296", "i2147483648", "i09223372036854775808"},
      {"mult", "i9223372036854775807", "i9223372036854775807", "i85070591730234615847396907784232501249"},
      {"mult", "i09223372036854775807", "i9223372036854775807", "i085070591730234615847396907784232501249"},
      {"mult", "i09223372036854775807", "i09223372036854775807", "i85070591730234615847396907784232501249"},
      {"mult", "i9223372036854775807", "i01", "i09223372036854775807"},
      {"mult", "i09223372036854775807", "i01", "i9223372036854775807"},
      {"mult", "i9223372036854775808", "i01", "i09223372036854775808"},
      {"mult", "i18446744073709551616", "i9223372036854775808", "i170141183460469231731687303715884105728"},
      {"mult", "i10000000000000000000", "i10000000000000000000", "i100000000000000000000000000000000000000"},
      {"mult", "i99999999999999999999999999999999999999", "i2", "i199999999999999999999999999999999999998"},
      {"mult", "i99999999999999999999999999999999999999", "i1", "i99999999999999999999999999999999999999"},
      {"mult", "i099999999999999999999999999999999999999", "i01", "i99999999999999999999999999999999999999"},
      {"mult", "i1267650600228229401496703205376", "i67108864", "i85070591730234615865843651857942052864"},
      {"mult", "i1267650600228229401496703205376", "i134217728", "i170141183460469231731687303715884105728"},
      {"over", "i09223372036854775807", "i1", "i09223372036854775807"},
      {"over", "i09223372036854775807", "i01", "i9223372036854775807"},
      {"over", "i09223372036854775807", "i2", "i04611686018427387904"},
      {"over", "i9223372036854775807", "i02", "i04611686018427387904"},
      {"over", "i9223372036854775808", "i2", "i4611686018427387904"},
      {"over", "i09223372036854775808", "i2", "i04611686018427387904"},
      {"over", "i09223372036854775808", "i01", "i9223372036854775808"},
      {"over", "i99999999999999999999999999999999999999", "i7", "i14285714285714285714285714285714285714"},
      {"over", "i099999999999999999999999999999999999999", "i7", "i014285714285714285714285714285714285715"},
      {"over", "i85070591730234615847396907784232501249", "i9223372036854775807", "i9223372036854775807"},
      {"over", "i9223372036854775807", "i0", "eZ"},
      {"over", "i9223372036854775808", "i0", "eZ"},
      {"over", "i100000000000000000000000000000000000000", "i3", "i33333333333333333333333333333333333333"},
      {"cent", "i09223372036854775807", "i10", "i3"},
      {"cent", "i9223372036854775807", "i010", "i3"},
      {"cent", "i09223372036854775807", "i010", "i7"},
      {"cent", "i9223372036854775808", "i1000", "i808"},
      {"cent", "i09223372036854775808", "i1000", "i192"},
      {"cent", "i85070591730234615847396907784232501249", "i1000000007", "i737564071"},
      {"cent", "i085070591730234615847396907784232501249", "i1000000007", "i262435936"},
      {"cent", "i99999999999999999999999999999999999999", "i9223372036854775807", "i2306049239400941812"},
      {"cent", "i099999999999999999999999999999999999999", "i09223372036854775807", "i2306049239400941812"},
      {"cent", "i9223372036854775807", "i0", "eZ"},
      {"cent", "i1000000000000000000000000000000000000000", "i7", "i6"},
      {"cent", "i7", "i9223372036854775808", "i7"},
      {"cent", "i07", "i9223372036854775808", "i9223372036854775801"},
  });
}

// The machine-integer path gives the results of the general one, which
// bit-list operands take.
TEST_F(Arith, SmallIntegersAgreeWithTheGeneralPath) {
  std::mt19937_64 rng(7);
  const int64_t scales[] = {10, 1000, 1000000000, 999999999999999999, INT64_MAX};
  auto list = [](int64_t v) { return bitstr_to_bitlist(value_bits(hint_from_i64(v))); };
  for (int i = 0; i < 3000; ++i) {
    uint64_t sa = static_cast<uint64_t>(scales[rng() % 5]), sb = static_cast<uint64_t>(scales[rng() % 5]);
    int64_t a = static_cast<int64_t>(rng() % (2 * sa + 1) - sa), b = static_cast<int64_t>(rng() % (2 * sb + 1) - sb);
    for (const char* op : ops) {
      if (std::string(op) == "powa") b = b % 70;
      std::string fast = show(call(op, hint_from_i64(a), hint_from_i64(b)));
      std::string slow = show(call(op, list(a), list(b)));
      ASSERT_EQ(fast, slow) << op << " " << a << " " << b;
    }
  }
}

// The numeral of a signed magnitude ("0" leads a negative one).
std::string numeral_of(bool negative, unsigned __int128 m) {
  std::string s;
  do {
    s.insert(s.begin(), static_cast<char>('0' + static_cast<int>(m % 10)));
    m /= 10;
  } while (m);
  return negative && s != "0" ? "0" + s : s;
}

// Operands near every bound of the integer paths (the register word at
// 2^62, small integers at 2^63, 10^18 and 10^19 where their texts reach 19
// and 20 bytes, the 128-bit path at 2^127 and 38 digits), or any 64-bit
// integer, given to the built-ins as numeral leaves (so that the small and
// 128-bit paths run where they hold) and as bit lists (the general path
// always): both must agree.
TEST_F(Arith, IntegersNearTheBoundsAgreeWithTheGeneralPath) {
  using u128 = unsigned __int128;
  const u128 ten18 = 1000000000000000000u, ten19 = ten18 * 10;
  const u128 bounds[] = {u128(1) << 62, u128(1) << 63, u128(1) << 64, ten18, ten19, ten19 * ten18,
                         ten19 * ten19 / 10, ten19 * ten19, u128(1) << 126, (u128(1) << 127) - 1};
  std::mt19937_64 rng(11);
  auto operand = [&]() {
    if (rng() % 4 == 0) return numeral_of(rng() % 2, static_cast<uint64_t>(rng()) >> (rng() % 64));
    u128 m = bounds[rng() % (sizeof bounds / sizeof bounds[0])];
    int64_t delta = static_cast<int64_t>(rng() % 7) - 3;
    m = delta < 0 ? m - static_cast<u128>(-delta) : m + static_cast<u128>(delta);
    if (rng() % 3 == 0) m /= 2 + rng() % 1000;  // a smaller operand beside a large one
    return numeral_of(rng() % 2, m);
  };
  auto list = [](const std::string& n) { return bitstr_to_bitlist(bits_of_numeral(str_from_text(n.c_str()))); };
  for (int i = 0; i < 3000; ++i) {
    std::string a = operand(), b = operand();
    for (int k = 0; k < 5; ++k) {
      const char* op = ops[k];
      std::string fast = show(call(op, make("i" + a), make("i" + b)));
      std::string slow = show(call(op, list(a), list(b)));
      ASSERT_EQ(fast, slow) << op << " " << a << " " << b;
    }
  }
}

// Results of the machine-integer and 128-bit paths come annotated, exactly
// as the annotator would mark a numeral leaf.
TEST_F(Arith, SmallResultsComeAnnotated) {
  // Large powers are past the limits: the big pairs skip powa.
  const char* const pairs[][2] = {{"i7", "i2"},
                                  {"i9223372036854775807", "i9223372036854775807"},
                                  {"i99999999999999999999999999999999999999", "i07"}};
  for (const auto& p : pairs) {
    for (const char* op : ops) {
      if (&p != &pairs[0] && std::string(op) == "powa") continue;
      value r = call(op, make(p[0]), make(p[1]));
      ASSERT_TRUE(cell_annotated(r.c)) << op;
      value fresh = harness::leaf(show(r).substr(1));
      EXPECT_EQ(value_arity(fresh.c), cell_arity(r.c)) << op;
      EXPECT_EQ(cell_pending(fresh.c), cell_pending(r.c)) << op;
      EXPECT_EQ(cell_field(fresh.c), cell_field(r.c)) << op;
    }
  }
}

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every numb sum and difference of plus and dash writes one trace record;
// nothing else does.
TEST_F(Arith, NumbSumsAndDifferencesAreTraced) {
  std::string path = "/tmp/vorn_arith_trace_" + std::to_string(getpid());
  unlink(path.c_str());
  bug_note_set_path(path.c_str());
  struct {
    const char* op;
    const char* a;
    const char* b;
    const char* record;
  } const cases[] = {
      {"plus", "o1", "o2", "jjaa11\n"},   {"plus", "o-1", "i2", "jjaa01\n"}, {"plus", "i2", "o0.5", "jjaa11\n"},
      {"dash", "o1", "o2", "jjaa10\n"},   {"dash", "i1", "o-2", "jjaa11\n"}, {"dash", "o1", "o0", "jjaa11\n"},
      {"plus", "i1", "i2", ""},           {"dash", "i1", "i2", ""},          {"plus", "o1", "r2", ""},
      {"mult", "o1", "o2", ""},           {"cent", "o1", "o2", ""},          {"plus", "o1", "a", ""},
  };
  std::string want;
  for (const auto& c : cases) {
    call(c.op, make(c.a), make(c.b));
    want += c.record;
  }
  bug_note_set_path("/tmp/both.bug");
  EXPECT_EQ(read_all(path), want);
  unlink(path.c_str());
}

// Operands are never changed, and shared elements gain their references.
TEST_F(Arith, OperandsStayUnchanged) {
  value c = make("ci1|i2|i3");
  value e = value_of(cray_slot(c.c, 0));
  uint64_t before = cell_count(e.c);
  {
    value r1 = call("dash", c, make("i1"));
    value r2 = call("mult", c, make("i2"));
    EXPECT_EQ(cell_count(e.c), before + 3);
  }
  EXPECT_EQ(cell_count(e.c), before);
  EXPECT_EQ(show(c), "ci1|i2|i3");
}

}  // namespace
