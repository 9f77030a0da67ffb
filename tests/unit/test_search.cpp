// String search and tokens: found addresses point into the searched
// value's own bytes, the byte argument is the low 8 bits of an int, and the
// tokenisers keep their positions (strtok's one position, strtok_r's slot)
// apart.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/terms/cell.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Search : public BuiltinTest {};

int64_t at(const void* p, int64_t offset = 0) { return integer(address(p)) + offset; }

TEST_F(Search, ByteSearchesUseTheLowEightBits) {
  static const char hello[] = "hello", abc[] = "xAyA";
  EXPECT_EQ(integer(call("strchr", address(hello), num(108))), at(hello, 2));
  EXPECT_EQ(integer(call("strrchr", address(hello), num(108))), at(hello, 3));
  for (const char* search : {"strchr", "strrchr"}) {
    EXPECT_EQ(integer(call(search, address(hello), num(0))), at(hello, 5)) << search;
    EXPECT_EQ(integer(call(search, address(hello), num(256))), at(hello, 5)) << search;
    EXPECT_EQ(integer(call(search, address(hello), num('z'))), 0) << search;
  }
  for (value a : {num(65), num(321), num(-191), num("4294967361")})
    EXPECT_EQ(integer(call("strchr", address(abc), a)), at(abc, 1)) << show(a);
  EXPECT_EQ(integer(call("strrchr", address(abc), num(321))), at(abc, 3));
}

TEST_F(Search, FoundAddressesPointIntoTheValuesOwnBytes) {
  value p = post(std::string("key=value\0=z", 12));
  const void* bytes = post_payload(p);
  EXPECT_EQ(integer(call("strchr", p, num('='))), at(bytes, 3));
  EXPECT_EQ(integer(call("strchr", address(bytes), num('='))), at(bytes, 3));
  // The search ends at the payload's first NUL.
  EXPECT_EQ(integer(call("strrchr", p, num('='))), at(bytes, 3));
  EXPECT_EQ(integer(call("strchr", p, num('z'))), 0);
  EXPECT_EQ(integer(call("strstr", p, post("val"))), at(bytes, 4));
  EXPECT_EQ(integer(call("strpbrk", p, post("u="))), at(bytes, 3));
  // Bracket data: its text from the opening bracket.
  value z = term("[ab[c]]");
  EXPECT_EQ(integer(call("strchr", z, num('c'))), at(leaf_bytes(z.c), 4));
  EXPECT_EQ(integer(call("strstr", z, post("[c"))), at(leaf_bytes(z.c), 3));
  // Bracket data held as an application has no bytes of its own to point
  // into; strspn, which yields no address, still reads it.
  value joined = app_make(term("[ab]"), term("[c]"));
  EXPECT_EQ(show(call("strchr", joined, num('c'))), "Z");
  EXPECT_EQ(show(call("strstr", joined, post("c"))), "Z");
  EXPECT_EQ(integer(call("strspn", joined, post("[ab"))), 4);
}

TEST_F(Search, PatternsAndSets) {
  static const char text[] = "aab";
  EXPECT_EQ(integer(call("strstr", address(text), post(""))), at(text));
  EXPECT_EQ(integer(call("strstr", address(text), post("aabb"))), 0);
  EXPECT_EQ(integer(call("strstr", address(text), post("ab"))), at(text, 1));
  EXPECT_EQ(integer(call("strpbrk", address(text), post(""))), 0);
  EXPECT_EQ(integer(call("strpbrk", address(text), post("xb"))), at(text, 2));
  EXPECT_EQ(integer(call("strpbrk", address(text), post("xy"))), 0);
  EXPECT_EQ(integer(call("strspn", address(text), post("ab"))), 3);
  EXPECT_EQ(integer(call("strspn", address(text), post(""))), 0);
  EXPECT_EQ(integer(call("strspn", address(text), post("a"))), 2);
  EXPECT_EQ(show(call("strchr", real(1), num(1))), "Z");
  EXPECT_EQ(show(call("strstr", address(text), num(0))), "Z");
  EXPECT_EQ(show(call("strchr", address(text), post("a"))), "Z");
}

TEST_F(Search, StrtokOverwritesOnlyTheDelimiterThatEndsAToken) {
  char s[] = "xaxxbx";
  EXPECT_EQ(integer(call("strtok", address(s), post("x"))), at(s, 1));
  EXPECT_EQ(integer(call("strtok", num(0), post("x"))), at(s, 4));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(integer(call("strtok", num(0), post("x"))), 0);
  EXPECT_EQ(std::memcmp(s, "xa\0xb\0", 7), 0);
  // The delimiter set may change between calls.
  char t[] = "a,b;c";
  EXPECT_EQ(integer(call("strtok", address(t), post(","))), at(t));
  EXPECT_EQ(integer(call("strtok", num(0), term("[;]"))), at(t, 2));
  EXPECT_EQ(integer(call("strtok", num(0), post(";"))), at(t, 4));
  char only[] = "xxx", empty[] = "";
  EXPECT_EQ(integer(call("strtok", address(only), post("x"))), 0);
  EXPECT_EQ(integer(call("strtok", address(empty), post("x"))), 0);
  EXPECT_EQ(show(call("strtok", post("axb"), post("x"))), "Z");
  EXPECT_EQ(show(call("strtok", address(s), real(1))), "Z");
}

TEST_F(Search, StrtokRKeepsItsPositionInTheSlot) {
  char first[] = "a b", second[] = "1,2";
  // Slots anywhere in memory, aligned or not.
  alignas(8) char slots[17];
  char* slot1 = slots + 1;
  char* slot2 = slots + 9;
  char t[] = "p q";
  EXPECT_EQ(integer(call("strtok", address(t), post(" "))), at(t));
  EXPECT_EQ(integer(call("strtok_r", address(first), post(" "), address(slot1))), at(first));
  EXPECT_EQ(integer(call("strtok_r", address(second), post(","), address(slot2))), at(second));
  EXPECT_EQ(integer(call("strtok_r", num(0), post(" "), address(slot1))), at(first, 2));
  EXPECT_EQ(integer(call("strtok_r", num(0), post(","), address(slot2))), at(second, 2));
  EXPECT_EQ(integer(call("strtok_r", num(0), post(" "), address(slot1))), 0);
  char* kept;
  std::memcpy(&kept, slot1, sizeof kept);
  EXPECT_EQ(kept, first + 3);
  // strtok's own position went on untouched.
  EXPECT_EQ(integer(call("strtok", num(0), post(" "))), at(t, 2));
  // A slot without a position gives no token and stays as it was; a slot
  // in the null page is refused.
  for (uint64_t none : {uint64_t{0}, uint64_t{5}}) {
    std::memcpy(slot1, &none, sizeof none);
    EXPECT_EQ(integer(call("strtok_r", num(0), post(" "), address(slot1))), 0);
    uint64_t after;
    std::memcpy(&after, slot1, sizeof after);
    EXPECT_EQ(after, none);
  }
  EXPECT_EQ(show(call("strtok_r", address(first), post(" "), num(0))), "Z");
  EXPECT_EQ(show(call("strtok_r", post("a b"), post(" "), address(slot1))), "Z");
}

// The process's first strtok, with 0 and no saved text, gives 0; a fresh
// process shows it.
TEST_F(Search, AFirstStrtokOfZeroGivesZero) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(std::exit(show(call("strtok", num(0), post(" "))) == "0" ? 3 : 4), ::testing::ExitedWithCode(3), "");
}

}  // namespace
