// The byte access frame (index rule, integer conversions, loads and stores,
// the in-place test as the machine sees it) and the ref family at raw
// addresses.
#include <climits>
#include <cstring>

#include "builtins/bytes/frame.h"
#include "builtins/families.h"
#include "core/machine/machine.h"
#include "core/reader/program_load.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class ByteAccess : public BuiltinTest {};


TEST(AccessIndex, CountsFromTheEndAndNeverWraps) {
  struct row {
    int64_t k, w, n;
    bool ok;
    int64_t at;
  };
  const row table[] = {
      {0, 1, 2, true, 0},          {1, 1, 2, true, 1},          {2, 1, 2, false, 0},
      {-1, 1, 2, true, 1},         {-2, 1, 2, true, 0},         {-3, 1, 2, false, 0},
      {-1, 2, 2, false, 0},        {-2, 2, 2, true, 0},         {1, 2, 2, false, 0},
      {0, 4, 2, false, 0},         {0, 1, 0, false, 0},         {-1, 8, 0, false, 0},
      {8, 8, 16, true, 8},         {9, 8, 16, false, 0},        {-8, 8, 16, true, 8},
      {INT64_MAX, 1, 10, false, 0}, {INT64_MAX - 3, 8, 10, false, 0}, {INT64_MIN, 1, 10, false, 0},
      {INT64_MIN, 8, INT64_MAX, false, 0}, {INT64_MAX - 8, 8, INT64_MAX, true, INT64_MAX - 8},
  };
  for (const row& r : table) {
    int64_t at = -99;
    EXPECT_EQ(access_index(r.k, r.w, r.n, &at), r.ok) << r.k << " " << r.w << " " << r.n;
    if (r.ok) {
      EXPECT_EQ(at, r.at) << r.k;
    }
  }
}

TEST(AccessFits, UnsignedIndicesNeverWrap) {
  int64_t at = -99;
  EXPECT_TRUE(access_fits(8, 8, 16, &at));
  EXPECT_EQ(at, 8);
  EXPECT_FALSE(access_fits(9, 8, 16, &at));
  EXPECT_FALSE(access_fits(0, 8, 7, &at));
  EXPECT_FALSE(access_fits(UINT64_MAX, 1, 16, &at));
  EXPECT_FALSE(access_fits(UINT64_MAX - 6, 8, 16, &at));
  EXPECT_FALSE(access_fits(uint64_t(1) << 63, 1, INT64_MAX, &at));
}

TEST_F(ByteAccess, IndexAndValueConversionsFollowTheFamily) {
  struct row {
    value v;
    int64_t as_signed;
    uint64_t as_unsigned;
  };
  row table[] = {
      {num(-1), -1, 1},
      {num(5), 5, 5},
      {num("18446744073709551621"), 5, 5},                       // 2^64 + 5
      {num("18446744073709551615"), -1, UINT64_MAX},             // 2^64 - 1
      {num("9223372036854775808"), INT64_MIN, uint64_t(1) << 63},  // 2^63
      {num("0340282366920938463463374607431768211455"), 1, UINT64_MAX},  // -(2^128 - 1)
      {leaf("K"), 0, 0},
      {bit_list("KKKH"), 5, 5},  // 5 as a bit list
  };
  for (row& r : table) {
    ASSERT_TRUE(byte_int(r.v)) << show(r.v);
    EXPECT_EQ(byte_signed(r.v), r.as_signed) << show(r.v);
    EXPECT_EQ(byte_unsigned(r.v), r.as_unsigned) << show(r.v);
  }
  for (value v : {num("002"), num("00"), real(1.0), post("1"), term("[1]"), leaf("I"), bit_list("KHX")})
    EXPECT_FALSE(byte_int(v)) << show(v);
}

TEST(ByteStore, LittleEndianAtAnyAlignmentTouchingOnlyItsBytes) {
  unsigned char b[12];
  std::memset(b, 0xAA, sizeof b);
  byte_store<16>(b + 1, 0x1234);
  EXPECT_EQ(b[0], 0xAA);
  EXPECT_EQ(b[1], 0x34);
  EXPECT_EQ(b[2], 0x12);
  EXPECT_EQ(b[3], 0xAA);
  byte_store<64>(b + 3, 0x0807060504030201u);
  for (int j = 0; j < 8; ++j) EXPECT_EQ(b[3 + j], j + 1);
  EXPECT_EQ(b[11], 0xAA);
  EXPECT_EQ(byte_load<32>(b + 3), 0x04030201u);
  EXPECT_EQ(byte_load<8>(b + 10), 8u);
  byte_store<8>(b, 0x1FF);
  EXPECT_EQ(b[0], 0xFF);
  EXPECT_EQ(b[1], 0x34);
}

TEST_F(ByteAccess, AStoreIntoALeafRemakesWhatTheLeafCaches) {
  value n = num(123);
  int64_t v = 0;
  byte_store_in_leaf<8>(n.c, 1, '9');
  ASSERT_TRUE(leaf_small_int(n.c, &v));
  EXPECT_EQ(v, 193);
  EXPECT_EQ(show(call("plus", n, num(1))), "194");
}

// ---- ref ------------------------------------------------------------------------

TEST_F(ByteAccess, RefReadersReadUnsignedLittleEndianAtAnyAlignment) {
  unsigned char b[16];
  for (int j = 0; j < 16; ++j) b[j] = static_cast<unsigned char>(0xF0 + j);
  std::memset(b + 8, 0xFF, 8);
  EXPECT_EQ(show(call("refh", address(b))), "240");
  EXPECT_EQ(show(call("refi", address(b + 1))), std::to_string(0xF2F1));
  EXPECT_EQ(show(call("refj", address(b + 3))), std::to_string(0xF6F5F4F3u));
  EXPECT_EQ(show(call("refk", address(b + 8))), "18446744073709551615");
  EXPECT_EQ(show(call("refk", address(b + 1))), std::to_string(byte_load<64>(b + 1)));
  // The address is taken modulo 2^64.
  uint64_t a = reinterpret_cast<uintptr_t>(b);
  EXPECT_EQ(show(call("refh", num("0" + std::to_string(UINT64_MAX - a + 1)))), "240");
}

TEST_F(ByteAccess, RefWritersStoreTheLowBytesAndGiveI) {
  struct row {
    const char* name;
    value v;
    std::vector<int> want;  // the first bytes after the store, from b + 1
  };
  row table[] = {
      {"refm", num(4660), {0x34, 0x12, 0xAA}},
      {"refl", num(-1), {0xFF, 0xAA}},
      {"refl", num(256), {0x00, 0xAA}},
      {"refm", num(65537), {0x01, 0x00, 0xAA}},
      {"refn", num("4294967298"), {0x02, 0, 0, 0, 0xAA}},
      {"refo", num(-1), {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xAA}},
      {"refo", leaf("K"), {0, 0, 0, 0, 0, 0, 0, 0, 0xAA}},
  };
  for (row& r : table) {
    unsigned char b[12];
    std::memset(b, 0xAA, sizeof b);
    EXPECT_EQ(show(call(r.name, address(b + 1), r.v)), "I") << r.name;
    EXPECT_EQ(b[0], 0xAA) << r.name;
    for (size_t j = 0; j < r.want.size(); ++j) EXPECT_EQ(b[1 + j], r.want[j]) << r.name << " byte " << j;
  }
  unsigned char b[4] = {};
  call("refm", address(b), num(4660));
  EXPECT_EQ(show(call("refh", address(b))), "52");
  EXPECT_EQ(show(call("refh", address(b + 1))), "18");
  EXPECT_EQ(show(call("refi", address(b))), "4660");
}

TEST_F(ByteAccess, RefRefusesWrongKindsAndTheNullPageTouchingNothing) {
  unsigned char b[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  const char* readers[] = {"refh", "refi", "refj", "refk"};
  const char* writers[] = {"refl", "refm", "refn", "refo"};
  for (int w = 0; w < 4; ++w) {
    for (value p : {num("002"), real(1.0), post("x"), term("[ab]"), leaf("I"), num(0), num(4095), leaf("K")}) {
      EXPECT_EQ(show(call(readers[w], p)), "Z") << readers[w] << " " << show(p);
      EXPECT_EQ(show(call(writers[w], p, num(9))), "Z") << writers[w] << " " << show(p);
    }
    for (value v : {num("002"), real(1.0), post("x"), term("[ab]"), leaf("I")})
      EXPECT_EQ(show(call(writers[w], address(b), v)), "Z") << writers[w] << " " << show(v);
  }
  for (int j = 0; j < 8; ++j) EXPECT_EQ(b[j], j + 1);
}

TEST_F(ByteAccess, EveryByteAccessBuiltInReleasesItsApplicationAndArguments) {
  for (const builtin_row* family : {rec_rows, ref_rows, rel_rows, unchecked_rows})
    for (const builtin_row* r = family; r->name; ++r) {
      value x = post("abcdefgh");
      value app = leaf_from_cstr(r->name);
      for (int i = 0; i < r->arity; ++i) app = app_make(std::move(app), i == 0 ? x : num(0));
      cell* a = app.c;
      value keep = app;
      value out;
      r->fn(&out, &app);
      EXPECT_EQ(app.c, nullptr) << r->name;
      EXPECT_NE(out.c, nullptr) << r->name;
      EXPECT_EQ(cell_count(a), 1u) << r->name;
      keep = value();
      EXPECT_EQ(cell_count(x.c), out.c == x.c ? 2u : 1u) << r->name;
    }
}

#ifndef VORN_SANITIZE
// An address that is mapped nowhere.
const int64_t unmapped = int64_t(1) << 46;

// Calls the built-in with the unmapped address and then 1 for every further
// argument.
void touch(const char* name) {
  memory_fault_install();
  builtinmap_node* n = builtins_get().find(str_from_text(name));
  value app = apply1(leaf_from_cstr(name), num(unmapped));
  for (int i = 1; i < n->val.arity; ++i) app = app_make(std::move(app), num(1));
  value out;
  n->val.fn(&out, &app);
  std::printf("%s\n", show(out).c_str());
}

TEST_F(ByteAccess, AnUnmappedAddressEndsTheRunWithAMemoryFault) {
  for (const char* name : {"refk", "refl", "copy", "post", "bond", "memset", "memchr"})
    EXPECT_EXIT(touch(name), ::testing::ExitedWithCode(128), "^vorn: memory fault\n$") << name;
}
#endif

// ---- the in-place test, as the machine calls it ---------------------------------

// A probe in place of cork notes, call by call, whether its first argument
// could be written in place (T) or not (F), and gives it back.
std::string seen;
value* probe(value* out, value* app) {
  builtin_args b(app);
  seen += value_unshared(b, 0) ? 'T' : 'F';
  return builtin_return(out, b.arg[0]);
}

class InPlace : public BuiltinTest {
 protected:
  void SetUp() override {
    BuiltinTest::SetUp();
    builtinmap_node* n = builtins_get().find(str_from_text("cork"));
    ASSERT_NE(n, nullptr);
    saved = n->val.fn;
    n->val.fn = probe;
  }
  void TearDown() override {
    builtins_get().find(str_from_text("cork"))->val.fn = saved;
    BuiltinTest::TearDown();
  }
  std::string calls(const std::string& program, const std::string& expr) {
    EXPECT_TRUE(report_ok(program_load(text_str(program)))) << program;
    seen.clear();
    eval(term_of(expr));
    return seen;
  }
  handler saved = nullptr;
};

TEST_F(InPlace, OnlyAValueNothingElseHoldsIsWrittenInPlace) {
  // Made by the evaluation and held by nothing else, also through a loop.
  EXPECT_EQ(calls("0", "cork (cape[]+cape[ab]) 0 65"), "T");
  EXPECT_EQ(calls("0,loop\\s\\n\\(n=0) s (loop (cork s n 65) (n-1))", "loop (cape[]+cape[ab]) 2"), "TT");
  // Bound by a brace form and used again.
  EXPECT_EQ(calls("0", "s{cape[]+cape[ab]}(cork s 0 65)+s"), "F");
  // A memoised constant.
  EXPECT_EQ(calls("0,msg\\cape[hello]", "((rank msg)=5) (cork msg 0 65) 0"), "F");
  // A partial application shared by two applications: the first may not
  // write in place (the second would see the change).
  EXPECT_EQ(calls("0", "f{cork (cape[]+cape[ab])}(f 0 65)+(f 1 66)")[0], 'F');
  EXPECT_EQ(calls("0", "f{cork (cape[]+cape[ab]) 0}(f 65)+(f 66)")[0], 'F');
}

}  // namespace
