// Loops that grow a value a piece at a time, on both machines: a byte
// string or bracket data joined to, an array appended to.  The value that
// only the loop holds is extended in place with room to spare, so that the
// bytes (or slots) written grow linearly with the steps (a new value at
// each step would write a quadratic number).  The writes are counted, not
// timed.
#include <gtest/gtest.h>

#include <string>

#include "core/values/cray.h"
#include "core/values/post.h"
#include "core/values/zits.h"
#include "program_outcome.h"
#include "workload.h"

namespace {

struct loop_row {
  const char* what;
  const char* program;  // N stands for the number of steps
  int64_t piece;        // what each step adds to the rank
  int64_t (*written)();  // the writes that bound the loop's work
};

// Each loop adds a piece N times to a value that starts empty: six bytes
// to a byte string (from a byte string, bracket data, a number's decimal
// text, and plus handed to the loop as a value), six bytes to bracket data
// (from bracket data and from a number), one element to an array (by over
// and by powa).
const loop_row loops[] = {
    {"byte string", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+cape[abcdef]))", 6, post_bytes_written},
    {"bracket data", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+[ab[]cd]))", 6, post_bytes_written},
    {"number", "K(rank (go N (cape[]))),go\\n\\s\\(n<1) s (go (n-1) (s+123456))", 6, post_bytes_written},
    {"plus as a value", "K(rank (go plus N (cape[]))),go\\f\\n\\s\\(n<1) s (go f (n-1) (f s [abcdef]))", 6,
     post_bytes_written},
    {"bracket data to bracket data", "K(rank (go N [])),go\\n\\s\\(n<1) s (go (n-1) (s+[ab[]cd]))", 6,
     zits_bytes_written},
    {"number to bracket data", "K(rank (go N [])),go\\n\\s\\(n<1) s (go (n-1) (s+123456))", 6, zits_bytes_written},
    {"array by over", "K(rank (go N cray)),go\\n\\a\\(n<1) a (go (n-1) (a/n))", 1, cray_slots_copied},
    {"array by powa", "K(rank (go N cray)),go\\n\\a\\(n<1) a (go (n-1) (a^[x]))", 1, cray_slots_copied},
};

// The writes of the loop of n steps, which must give the value's rank.
int64_t writes(const loop_row& r, int64_t n, bool compiled) {
  std::string program = r.program;
  program.replace(program.find('N'), 1, std::to_string(n));
  int64_t before = r.written();
  EXPECT_EQ(outcome(program, compiled), std::to_string(r.piece * n)) << r.what;
  return r.written() - before;
}

// Each piece is written a bounded number of times: when it is added, when
// its value moves to a larger block (the moves add up to at most twice the
// final size, as the room doubles), and, in the byte string loop, when the
// operand is made.  A new value at each step would write about
// 3 * piece * n * n bytes for n steps.
TEST(AppendLoops, WritesGrowLinearly) {
  const int64_t n = 2000 / workload_divisor;
  for (const loop_row& r : loops) {
    for (bool compiled : {false, true}) {
      for (int64_t count : {n, 10 * n}) {
        EXPECT_LE(writes(r, count, compiled), 6 * r.piece * count + 4096)
            << r.what << ", " << count << (compiled ? " steps, compiled" : " steps");
      }
    }
  }
}

// Bracket data joined past 64 MB, where a leaf's header no longer holds its
// text's length, still grows in place: each join writes only what it adds
// (and the moves to larger blocks), and reads the length it extends without
// scanning the text.  Seventy joins of a megabyte cross that size once.
TEST(AppendLoops, LongBracketDataGrowsInPlace) {
  const int64_t joins = 70, piece = int64_t(1) << 20;
  const std::string program =
      "K(rank (go " + std::to_string(joins) +
      " (zits (cape[abcdefgh]*131072)) [])),go\\n\\c\\t\\(n<1) t (go (n-1) c (t+c))";
  for (bool compiled : {false, true}) {
    int64_t written = zits_bytes_written(), scanned = leaf_length_bytes_scanned();
    EXPECT_EQ(outcome(program, compiled), std::to_string(joins * piece));
    written = zits_bytes_written() - written;
    scanned = leaf_length_bytes_scanned() - scanned;
    EXPECT_LE(written, 4 * joins * piece) << (compiled ? "compiled" : "term machine");
    EXPECT_LT(scanned, piece) << (compiled ? "compiled" : "term machine");
  }
}

// init of a number, the usual way to build a byte string a byte at a time
// (t+init(c)), gives the same bytes on both machines, whether the number is
// a literal, held in a register, or too long for one; and each init gives a
// byte string of its own: a write through its address changes that one
// alone, not the next init of the same number, also at the same place in a
// loop.  (The work is in definitions, which compiled code runs.)
TEST(AppendLoops, InitGivesFreshBytes) {
  struct row {
    const char* program;
    const char* want;
  };
  const row rows[] = {
      {"K(by 0),by\\n\\look (init 01) 0", "255"},
      {"K(by 256),by\\n\\look (init n) 0", "0"},
      {"K(by 0),by\\n\\look (init (2^70+65)) 0", "65"},
      {"K(by 64),by\\n\\look (init(n+1)) 0", "65"},
      {"K(by 0),by\\n\\rank (init n)", "1"},
      // The sum of byte i times i + 1 over the bytes 0, 1, ..., 255, 0, ...
      // of a string of 300 joined one at a time.
      {"K(go 300 0 cape[]),"
       "go\\i\\n\\t\\(i=n) (sum t 0 0) (go i (n+1) (t+init(n))),"
       "sum\\t\\i\\s\\(i=(rank t)) s (sum t (i+1) (s+(look t i)*(i+1)))",
       "5862876"},
      {"K(by 65),by\\n\\t{init n}x{refl (strchr t 65) 66}u{init n}(look t 0)*1000+(look u 0)", "66065"},
      {"K(lp 3 0),lp\\i\\s\\(i=0) s (t{init 65}a{look t 0}x{refl (strchr t 65) 66}lp (i-1) (s+a+(look t 0)))",
       "393"},
  };
  for (const row& r : rows)
    for (bool compiled : {false, true}) EXPECT_EQ(outcome(r.program, compiled), r.want) << r.program;
}

// A value that something else still holds is never grown in place: the
// program reads the old value after the new one is made.
TEST(AppendLoops, HeldValuesStayAsTheyWere) {
  const char* programs[] = {
      "K(x{cape[ab]}y{x+cape[c]}(rank x)*10+(rank y))",
      "K(x{[ab]}y{x+[c]}(rank x)*10+(rank y))",
      "K(x{cray/1/2}y{x/3}(rank x)*10+(rank y))",
      "K(x{cray/1/2}y{x^3}(rank x)*10+(rank y))",
      "K(go 2 [ab] [ab]),go\\n\\s\\t\\(n<1) ((rank s)*10+(rank t)) (go (n-1) (s+[c]) s)",
      "K(go 2 (cray/1/2) (cray/1/2)),go\\n\\s\\t\\(n<1) ((rank s)*10+(rank t)) (go (n-1) (s/3) s)",
  };
  const char* want[] = {"23", "23", "23", "23", "43", "43"};
  for (size_t i = 0; i < std::size(programs); ++i)
    for (bool compiled : {false, true}) EXPECT_EQ(outcome(programs[i], compiled), want[i]) << programs[i];
}

}  // namespace
