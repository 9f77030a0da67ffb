// Values in raw memory: copy writes a value's raw image, post reads bytes
// into a byte string, leak lends out a cell's address and bond takes it
// back.
#include <cstring>

#include "core/numbers/hint.h"
#include "core/values/zits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class RawValues : public BuiltinTest {};

std::string bytes(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }
uint64_t word_at(const unsigned char* p) {
  uint64_t w;
  std::memcpy(&w, p, 8);
  return w;
}

// Each image, and the 0xAA after it that copy leaves alone (no NUL).
TEST_F(RawValues, CopyWritesEachKindsImageAndNothingElse) {
  struct row {
    const char* what;
    value x;
    std::string image;
  };
  row table[] = {
      {"real 1.0", real(1.0), std::string("\0\0\0\0\0\0\xF0\x3F", 8)},
      {"integer -5", num(-5), "05"},
      {"integer 123", num(123), "123"},
      {"long integer", num("123456789012345678901234567890"), "123456789012345678901234567890"},
      {"numb", num("002"), "002"},
      {"integer as a bit list", bit_list("KKKH"), "5"},
      {"byte string with NUL bytes", post(std::string("a\0b)", 4)), std::string("a\0b)", 4)},
      {"empty byte string", post(""), ""},
      {"bracket leaf", term("[a[b]]"), "a[b]"},
      {"bracket application", app_make(app_make(term("[ab]"), term("[[c]]")), term("[d]")), "ab[[c]][d]"},
      {"empty bracket data", term("[]"), ""},
      {"empty array", array({}), ""},
  };
  for (row& r : table) {
    unsigned char b[40];
    std::memset(b, 0xAA, sizeof b);
    EXPECT_EQ(show(call("copy", address(b), r.x)), "I") << r.what;
    EXPECT_EQ(bytes(b, r.image.size()), r.image) << r.what;
    EXPECT_EQ(b[r.image.size()], 0xAA) << r.what;
  }
}

TEST_F(RawValues, CopyOfAnArrayWritesItsElementsCellAddresses) {
  value e = post("elem");
  value a = array({e, leaf("U")});
  unsigned char b[17];
  std::memset(b, 0xAA, sizeof b);
  EXPECT_EQ(show(call("copy", address(b), a)), "I");
  EXPECT_EQ(word_at(b), reinterpret_cast<uintptr_t>(e.c));
  EXPECT_EQ(word_at(b + 8), 0u);
  EXPECT_EQ(b[16], 0xAA);
  // No reference is added: the array's and ours.
  EXPECT_EQ(cell_count(e.c), 2u);
}

TEST_F(RawValues, CopyRefusesVoidValuesAndNonIntegerAddresses) {
  unsigned char b[8];
  std::memset(b, 0xAA, sizeof b);
  for (value x : {leaf("K"), leaf("H"), leaf("I"), term("B K"), bit_list("KX")})
    EXPECT_EQ(show(call("copy", address(b), x)), "Z") << show(x);
  for (value p : {post("12345678"), real(1.0), num("002"), num(0), num(4095)})
    EXPECT_EQ(show(call("copy", p, num(7))), "Z") << show(p);
  for (unsigned char c : b) EXPECT_EQ(c, 0xAA);
}

TEST_F(RawValues, PostReadsBytesIntoANewByteString) {
  unsigned char b[4];
  call("copy", address(b), post("abc"));
  EXPECT_EQ(show(call("post", address(b), num(3))), show(post("abc")));
  EXPECT_EQ(show(call("post", address(b), num(1))), show(post("a")));
  // A length of 0 reads nothing, at any address.
  EXPECT_EQ(show(call("post", num(0), num(0))), show(post("")));
  EXPECT_EQ(show(call("post", num(8), num(0))), show(post("")));
  // No length whose n + 1 bytes cannot exist, and nothing from the null page.
  for (value n : {num(-1), num("9223372036854775807"), num("0140737488355328")})
    EXPECT_EQ(show(call("post", address(b), n)), "Z") << show(n);
  EXPECT_EQ(show(call("post", num(0), num(1))), "Z");
  EXPECT_EQ(show(call("post", real(1.0), num(1))), "Z");
  EXPECT_EQ(show(call("post", address(b), num("002"))), "Z");
}

TEST_F(RawValues, LeakLendsTheCellAndBondGivesTheVeryCellBack) {
  value x = post("kept");
  cell* c = x.c;
  value p = call("leak", x);
  EXPECT_EQ(hint_to_i64(p), static_cast<int64_t>(reinterpret_cast<uintptr_t>(c)));
  EXPECT_EQ(cell_count(c), 2u);  // ours and the lent one
  value y = call("bond", p);
  EXPECT_EQ(y.c, c);
  EXPECT_EQ(cell_count(c), 3u);
  x = value();
  y = value();
  EXPECT_EQ(cell_count(c), 1u);  // the lent reference keeps it
  EXPECT_EQ(payload(value_of(c)), "kept");
  // Every value may be lent, K and functions too; each leak lends once more.
  value k = leaf("K");
  call("leak", k);
  call("leak", k);
  EXPECT_EQ(cell_count(k.c), 3u);
  cell_release(k.c);
  cell_release(k.c);
  cell_release(c);
}

TEST_F(RawValues, BondRefusesTheNullPageAndNonIntegers) {
  for (value p : {num(0), num(4095), real(0.0), post("x"), num("002")})
    EXPECT_EQ(show(call("bond", p)), "Z") << show(p);
}

TEST_F(RawValues, LeakAndBondStopShortOfTheReferenceCountLimit) {
  value x = post("x");
  cell* c = x.c;
  uint64_t saved = c->header;
  c->header = (saved & ~cell_count_mask) | (uint64_t(1) << 29);
  EXPECT_EQ(show(call("leak", x)), "Z");
  EXPECT_EQ(show(call("bond", address(c))), "Z");
  EXPECT_EQ(cell_count(c), uint64_t(1) << 29);
  c->header = saved;
}

// Programs read the cell layout: the header (reference count in bits 0 to
// 29, leaf flag in bit 63), a leaf's text at offset 8, an application's
// function and argument cells at 8 and 16.
TEST_F(RawValues, ProgramsCanReadTheCellLayout) {
  value n = num(42);
  const unsigned char* leaf_cell = reinterpret_cast<const unsigned char*>(n.c);
  call("leak", n);
  EXPECT_EQ(show(call("refk", address(leaf_cell))), std::to_string(word_at(leaf_cell)));
  EXPECT_EQ(word_at(leaf_cell) >> 63, 1u);
  EXPECT_EQ(word_at(leaf_cell) & cell_count_mask, 2u);
  EXPECT_EQ(show(call("refh", address(leaf_cell + 8))), "52");  // "4"
  EXPECT_EQ(show(call("refh", address(leaf_cell + 10))), "0");  // the NUL
  value pair = apply2(leaf("V"), num(1), num(2));
  const unsigned char* app_cell = reinterpret_cast<const unsigned char*>(pair.c);
  EXPECT_EQ(word_at(app_cell) >> 63, 0u);
  EXPECT_EQ(word_at(app_cell + 16), reinterpret_cast<uintptr_t>(cell_right(pair.c)));
  EXPECT_EQ(show(call("bond", num(static_cast<int64_t>(word_at(app_cell + 16))))), "2");
  EXPECT_EQ(word_at(app_cell + 8), reinterpret_cast<uintptr_t>(cell_left(pair.c)));
  cell_release(n.c);
}

}  // namespace
