// String copying, length and comparison: what each built-in reads (a byte
// string up to its first NUL, bracket data with its brackets, an address),
// what it writes at a destination address, and Z for a wrong kind or the
// null page with nothing touched.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Strings : public BuiltinTest {};

TEST_F(Strings, LengthsStopAtTheFirstNul) {
  static const char text[] = "hello";
  EXPECT_EQ(integer(call("strlen", post(""))), 0);
  EXPECT_EQ(integer(call("strlen", post(std::string("ab\0c", 4)))), 2);
  EXPECT_EQ(integer(call("strlen", term("[ab]"))), 4);
  EXPECT_EQ(integer(call("strlen", address(text))), 5);
  EXPECT_EQ(integer(call("strnlen", address(text), num(3))), 3);
  EXPECT_EQ(integer(call("strnlen", address(text), num(-1))), 5);
  EXPECT_EQ(integer(call("strnlen", address(text), num(0))), 0);
  EXPECT_EQ(integer(call("strnlen", post(std::string("ab\0c", 4)), num(10))), 2);
  EXPECT_EQ(integer(call("strnlen", post("abc"), num(-1))), 3);
  EXPECT_EQ(integer(call("strnlen", term("[ab]"), num(100))), 4);
}

TEST_F(Strings, WrongKindsAndTheNullPageGiveZWithErrnoKept) {
  for (value wrong : {real(1.0), array({}), num("002"), leaf("K"), num(0), num(4095)}) {
    errno = 4321;
    EXPECT_EQ(show(call("strlen", wrong)), "Z") << show(wrong);
    EXPECT_EQ(show(call("strcmp", post("a"), wrong)), "Z") << show(wrong);
    EXPECT_EQ(show(call("strcasecmp", wrong, post("a"))), "Z") << show(wrong);
    EXPECT_EQ(errno, 4321);
  }
}

TEST_F(Strings, ComparisonsByUnsignedBytes) {
  struct row {
    const char* first;
    const char* second;
    int64_t strcmp;  // -1, 0 or 1
    int64_t strcasecmp;  // the difference of the folded bytes
  };
  const row rows[] = {
      {"abc", "abc", 0, 0},      {"a", "b", -1, -1},          {"b", "a", 1, 1},
      {"ab", "abc", -1, -'c'},   {"\xe9", "a", 1, 0xe9 - 'a'}, {"ABC", "abd", -1, -1},
      {"a", "", 1, 97},          {"\xc9", "\xe9", -1, -32},    {"_", "A", 1, -2},
      {"Zebra", "apple", -1, 25},
  };
  for (const row& r : rows) {
    EXPECT_EQ(integer(call("strcmp", post(r.first), post(r.second))), r.strcmp) << r.first << " " << r.second;
    EXPECT_EQ(integer(call("strncmp", address(r.first), address(r.second), num(-1))), r.strcmp) << r.first;
    EXPECT_EQ(integer(call("strcasecmp", post(r.first), address(r.second))), r.strcasecmp) << r.first;
    EXPECT_EQ(integer(call("strncasecmp", post(r.first), post(r.second), num(-1))), r.strcasecmp) << r.first;
    // A count beyond what the Windows function accepts is an ordinary bound.
    EXPECT_EQ(integer(call("strncasecmp", post(r.first), post(r.second), num(int64_t{1} << 31))), r.strcasecmp);
  }
  // A byte string compares up to its first NUL; bracket data with its brackets.
  EXPECT_EQ(integer(call("strcmp", post(std::string("ab\0z", 4)), post("ab"))), 0);
  EXPECT_EQ(integer(call("strcmp", term("[ab]"), post("[ab]"))), 0);
  EXPECT_EQ(integer(call("strncmp", post("abc"), post("abd"), num(2))), 0);
  EXPECT_EQ(integer(call("strncmp", post("abc"), post("abz"), num(3))), -1);
  EXPECT_EQ(integer(call("strncmp", post("x"), post("y"), num(0))), 0);
  EXPECT_EQ(integer(call("strncasecmp", post("ABCx"), post("abcy"), num(3))), 0);
  EXPECT_EQ(integer(call("strncasecmp", post("x"), post("y"), num(0))), 0);
}

TEST_F(Strings, CopiesAndAppendsWriteAtTheDestination) {
  char buf[16];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(integer(call("strcpy", address(buf), post(std::string("hi\0x", 4)))), integer(address(buf)));
  EXPECT_EQ(std::memcmp(buf, "hi\0#", 4), 0);
  EXPECT_EQ(integer(call("strcat", address(buf), term("[a]"))), integer(address(buf)));
  EXPECT_STREQ(buf, "hi[a]");
  buf[0] = '\0';
  call("strcat", address(buf), post("new"));  // onto the empty text: a copy
  EXPECT_STREQ(buf, "new");
  call("strncat", address(buf), post("xyz"), num(0));
  EXPECT_STREQ(buf, "new");
  call("strncat", address(buf), post("xyz"), num(2));
  EXPECT_STREQ(buf, "newxy");
  call("strncat", address(buf), post("!?"), num(-1));
  EXPECT_STREQ(buf, "newxy!?");
  // A destination that overlaps its source receives the source as it was.
  std::strcpy(buf, "abc");
  call("strcpy", address(buf + 1), address(buf));
  EXPECT_STREQ(buf, "aabc");
}

TEST_F(Strings, StrncpyWritesExactlyCountBytes) {
  static const char two[] = "ab", five[] = "abcde";
  char buf[8];
  std::memset(buf, '#', sizeof buf);
  EXPECT_EQ(integer(call("strncpy", address(buf), address(two), num(5))), integer(address(buf)));
  EXPECT_EQ(std::memcmp(buf, "ab\0\0\0#", 6), 0);
  std::memset(buf, '#', sizeof buf);
  call("strncpy", address(buf), address(five), num(3));
  EXPECT_EQ(std::memcmp(buf, "abc#", 4), 0);
  call("strncpy", address(buf), address(five), num(0));
  EXPECT_EQ(buf[0], 'a');
}

TEST_F(Strings, DestinationsAreAddressesOnly) {
  char buf[8] = "keep";
  value target = post("xxxxxxxx");
  EXPECT_EQ(show(call("strcpy", target, post("a"))), "Z");
  EXPECT_EQ(show(call("strcat", term("[xx]"), post("a"))), "Z");
  EXPECT_EQ(show(call("strncat", target, post("a"), num(1))), "Z");
  EXPECT_EQ(show(call("strncpy", target, address(buf), num(1))), "Z");
  EXPECT_EQ(payload(target), "xxxxxxxx");
  // strncpy's source is an address too; the null page is refused.
  EXPECT_EQ(show(call("strncpy", address(buf), post("a"), num(1))), "Z");
  EXPECT_EQ(show(call("strcpy", num(0), post("a"))), "Z");
  EXPECT_EQ(show(call("strncpy", address(buf), num(0), num(1))), "Z");
  EXPECT_STREQ(buf, "keep");
}

TEST_F(Strings, DuplicatesIntoANewBlock) {
  EXPECT_EQ(integer(call("strdup", num(0))), 0);
  EXPECT_EQ(integer(call("strdup", num(4095))), 0);
  value p = post(std::string("ab\0c", 4));
  int64_t a = integer(call("strdup", p));
  ASSERT_NE(a, 0);
  char* d = reinterpret_cast<char*>(static_cast<uintptr_t>(a));
  EXPECT_NE(static_cast<const void*>(d), static_cast<const void*>(post_payload(p)));
  EXPECT_EQ(std::memcmp(d, "ab", 3), 0);
  std::free(d);
  d = reinterpret_cast<char*>(static_cast<uintptr_t>(integer(call("strdup", term("[x[y]]")))));
  EXPECT_STREQ(d, "[x[y]]");
  std::free(d);
  EXPECT_EQ(show(call("strdup", real(0))), "Z");
}

}  // namespace
