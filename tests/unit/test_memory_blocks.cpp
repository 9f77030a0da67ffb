// The memory block built-ins: malloc, calloc, realloc, free, memchr, memcmp,
// memcpy/memmove, memset and bzero.
#include <cerrno>
#include <cstring>

#include "core/numbers/hint.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class MemoryBlocks : public BuiltinTest {};

unsigned char* block_at(const value& v) { return reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(integer(v))); }

TEST_F(MemoryBlocks, AllocateResizeAndFree) {
  value p = call("malloc", num(16));
  unsigned char* b = block_at(p);
  ASSERT_NE(b, nullptr);
  std::memcpy(b, "0123456789abcdef", 16);
  value q = call("realloc", p, num(1 << 20));
  unsigned char* c = block_at(q);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::memcmp(c, "0123456789abcdef", 16), 0);
  // A size that cannot be allocated gives 0 and leaves the block as it was.
  EXPECT_EQ(show(call("realloc", q, num(-1))), "0");
  EXPECT_EQ(std::memcmp(c, "0123456789abcdef", 16), 0);
  EXPECT_EQ(show(call("free", q)), "I");
  EXPECT_EQ(show(call("free", num(0))), "I");
  // realloc of 0 acts as malloc.
  value r = call("realloc", num(0), num(8));
  EXPECT_NE(show(r), "0");
  call("free", r);
  value z = call("calloc", num(3), num(5));
  unsigned char* d = block_at(z);
  for (int j = 0; j < 15; ++j) EXPECT_EQ(d[j], 0);
  call("free", z);
}

TEST_F(MemoryBlocks, SizesBeyondTheHeapGiveZero) {
  errno = 0;
  EXPECT_EQ(show(call("malloc", num(-1))), "0");
  EXPECT_EQ(errno, ENOMEM);
  EXPECT_EQ(show(call("calloc", num("4294967296"), num("4294967296"))), "0");
  EXPECT_EQ(show(call("calloc", num(-1), num(1))), "0");
}

TEST_F(MemoryBlocks, SearchCompareCopyAndFill) {
  unsigned char b[8] = {1, 2, 3, 4, 5, 0, 0, 0};
  EXPECT_EQ(show(call("memcpy", address(b + 1), address(b), num(4))), show(address(b + 1)));
  const unsigned char moved[] = {1, 1, 2, 3, 4};
  EXPECT_EQ(std::memcmp(b, moved, 5), 0);
  std::memcpy(b, "\1\2\3\4\5", 5);
  EXPECT_EQ(show(call("memmove", address(b), address(b + 1), num(4))), show(address(b)));
  const unsigned char back[] = {2, 3, 4, 5, 5};
  EXPECT_EQ(std::memcmp(b, back, 5), 0);

  EXPECT_EQ(show(call("memset", address(b), num(321), num(3))), show(address(b)));
  EXPECT_EQ(b[0], 65);
  EXPECT_EQ(b[2], 65);
  EXPECT_EQ(b[3], 5);
  EXPECT_EQ(show(call("memchr", address(b), num("4294967361"), num(3))), show(address(b)));
  EXPECT_EQ(show(call("memchr", address(b), num(5), num(4))), show(address(b + 3)));
  EXPECT_EQ(show(call("memchr", address(b), num(5), num(3))), "0");

  unsigned char x[2] = {0x80, 0}, y[2] = {0x01, 0};
  EXPECT_GT(integer(call("memcmp", address(x), address(y), num(2))), 0);
  // A negative result stays negative: the int is sign-extended.
  EXPECT_LT(integer(call("memcmp", address(y), address(x), num(2))), 0);
  EXPECT_EQ(show(call("memcmp", address(x), address(x), num(2))), "0");
}

TEST_F(MemoryBlocks, BzeroChecksItsLength) {
  unsigned char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(show(call("bzero", address(b + 1), num(2))), "I");
  EXPECT_EQ(b[0], 1);
  EXPECT_EQ(b[1], 0);
  EXPECT_EQ(b[2], 0);
  EXPECT_EQ(b[3], 4);
  EXPECT_EQ(show(call("bzero", address(b), num(-1))), "Z");
  EXPECT_EQ(b[0], 1);
  // Zero bytes are written at any address, the null page included.
  EXPECT_EQ(show(call("bzero", num(0), num(0))), "I");
  EXPECT_EQ(show(call("bzero", num(16), num(1))), "Z");
}

TEST_F(MemoryBlocks, WrongKindsAndTheNullPageGiveZWithNothingDone) {
  unsigned char b[4] = {1, 2, 3, 4};
  EXPECT_EQ(show(call("free", real(1.0))), "Z");
  EXPECT_EQ(show(call("memset", address(b), post("A"), num(1))), "Z");
  EXPECT_EQ(show(call("memchr", post("abc"), num(97), num(3))), "Z");
  EXPECT_EQ(show(call("memcpy", address(b), term("[ab]"), num(2))), "Z");
  EXPECT_EQ(show(call("malloc", num("002"))), "Z");
  for (const char* name : {"memchr", "memset"}) EXPECT_EQ(show(call(name, num(0), num(0), num(1))), "Z") << name;
  EXPECT_EQ(show(call("memcmp", address(b), num(4095), num(1))), "Z");
  EXPECT_EQ(show(call("memmove", num(8), address(b), num(1))), "Z");
  EXPECT_EQ(b[0], 1);
}

}  // namespace
