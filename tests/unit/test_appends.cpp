// Loops that append to a byte string, on both machines: the string that only
// the loop holds is extended in place with room to spare, so that the bytes
// written grow linearly with the appends (a new string at each append would
// write a quadratic number).  The bytes written are counted, not timed.
#include <gtest/gtest.h>

#include <string>

#include "core/values/post.h"
#include "program_outcome.h"
#include "workload.h"

namespace {

struct loop_row {
  const char* what;
  const char* program;  // N stands for the number of appends
};

// Each loop appends six bytes N times to a string that starts empty: a
// byte string, bracket data, a number's decimal text, and plus handed to the
// loop as a value.
const loop_row loops[] = {
    {"byte string", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+cape[abcdef]))"},
    {"bracket data", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+[ab[]cd]))"},
    {"number", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+123456))"},
    {"plus as a value", "K(rank (go plus N (cape[]))),go\\f\\n\\s\\(n<1) s (go f (n-1) (f s [abcdef]))"},
};

// The bytes written into byte strings by the loop of n appends, which must
// give the string's length.
int64_t bytes_written(const loop_row& r, int64_t n, bool compiled) {
  std::string program = r.program;
  program.replace(program.find('N'), 1, std::to_string(n));
  int64_t before = post_bytes_written();
  EXPECT_EQ(outcome(program, compiled), std::to_string(6 * n)) << r.what;
  return post_bytes_written() - before;
}

// Each byte is written a bounded number of times: when it is appended, when
// its string moves to a larger block (the moves add up to at most twice the
// final length, as the room doubles), and, in the byte string loop, when the
// operand is made.  A new string at each append would write about
// 3 * 6 * n * n bytes for n appends.
TEST(AppendLoops, BytesWrittenGrowLinearly) {
  const int64_t n = 2000 / workload_divisor;
  for (const loop_row& r : loops) {
    for (bool compiled : {false, true}) {
      for (int64_t count : {n, 10 * n}) {
        EXPECT_LE(bytes_written(r, count, compiled), 6 * 6 * count + 4096)
            << r.what << ", " << count << (compiled ? " appends, compiled" : " appends");
      }
    }
  }
}

}  // namespace
