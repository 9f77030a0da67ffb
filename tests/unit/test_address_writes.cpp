// Writes through addresses into a literal's text (an address that strchr
// gives into it) by every kind of writer: compiled code's answers worked
// out once from the literal are worked out again, and tern does not trust
// what it interned before, on both machines.
#include <gtest/gtest.h>

#include <string>

#include "core/terms/cell.h"
#include "program_outcome.h"

namespace {

struct writer_row {
  const char* name;
  // Run on the address of the literal's "c" before anything is worked out
  // or interned (0 when nothing is), and the write itself.
  const char* before;
  const char* write;
};

// The literal L, its text as a name holds it (t, interned first) and as
// compiled code works it out once (ff and hh, compiled before the write;
// gg, with ff's body, compiled after it).  The answer has a digit 1 for
// each of: the text changed; ff, gg, look, strlen and = on L give after
// the write what they give on t; tern gives one cell for t and an equal
// term.
std::string program_of(const writer_row& r) {
  const std::string lit = "[abcdefghijklmnopqrstuvwxyzABCDEFGHIJKL]";
  const std::string at = "(strchr " + lit + " 99)";
  return "K(p{pr " + at + "}t{tern " + lit + "}f{ff 0}h{hh (cape t)}x{wr " + at +
         "}s{cape t}d{hh s}"
         "dg ((f = s) 0 1) (dg (((ff 0) = s) 1 0) (dg (((gg 0) = s) 1 0) (dg (d K 1 0) (dg (d H K 1 0) "
         "(dg (d H H 1 0) (raws (tern t) (tern ([]+t)) 1 0))))))),"
         "dg\\d\\n\\d+10*n,"
         "ff\\n\\cape " + lit + ",gg\\n\\cape " + lit +
         ",hh\\s\\V ((look (cape " + lit + ") 2) = (look s 2)) (V ((strlen (cape " + lit +
         ")) = (strlen s)) ((cape " + lit + ") = s)),"
         "pr\\a\\" + r.before + ",wr\\a\\" + r.write;
}

// A tmpfile holding "XYZ]", at its start, read by `read` into a.
#define WITH_XYZ(read) "f{tmpfile}x{fputs (strchr [XYZ] 88) f}x{rewind f}r{" read "}x{fclose f}r"

const writer_row writers[] = {
    {"refl", "0", "refl a 67"},
    {"refm", "0", "refm a 17475"},
    {"refn", "0", "refn a 1178944579"},
    {"refo", "0", "refo a 5353172790017673795"},
    {"memset", "0", "memset a 67 3"},
    {"memcpy", "0", "memcpy a (strchr [XYZ] 88) 3"},
    {"memmove", "0", "memmove a (a+1) 3"},
    {"bzero", "0", "bzero a 1"},
    {"copy", "0", "copy a (cape[XYZ])"},
    {"strcpy", "0", "strcpy (a+35) (strchr [Q] 81)"},
    {"strncpy", "0", "strncpy a (strchr [XYZ] 88) 3"},
    {"strtok", "0", "strtok a (cape[d])"},
    {"read", "0", WITH_XYZ("read (fileno f) a 3")},
    {"fread", "0", WITH_XYZ("fread a 1 3 f")},
    {"fgets", "0", WITH_XYZ("fgets a 4 f")},
    {"modf", "0", "modf (real[2.5]) a"},
    {"frexp", "0", "frexp (real[2.5]) a"},
    // writers that append after a NUL, which another write puts there
    // first: they show on tern
    {"strcat", "strtok a (cape[d])", "strcat a (cape[XY])"},
    {"strncat", "strtok a (cape[d])", "strncat a (cape[XY]) 2"},
    {"strtok_r", "0", "strtok_r a (cape[d]) (a+20)"},
    {"strtol", "0", "strtol (cape[12]) a 10"},
    {"strtoul", "0", "strtoul (cape[12]) a 10"},
    {"strtod", "0", "strtod (cape[12]) a"},
    {"tmpnam", "0", "tmpnam a"},
    {"time", "0", "time a"},
    {"strftime", "0", "m{calloc 1 64}r{strftime a 4 (cape[XYZ]) m}x{free m}r"},
    {"fgetpos", "0", WITH_XYZ("x{fgetc f}fgetpos f a")},
    {"inet_pton", "0", "inet_pton 2 (strchr (cape[67.68.69.70]) 54) a"},
};

// Each program as if it ran first in its process: no leaf's text written
// yet, so that compiled code works answers out once.  Afterwards the count
// is left above every value it had, as the writes left it.
TEST(AddressWrites, AnswersFromALiteralFollowItsText) {
  const std::string expected = "1111111";
  uint64_t before = leaf_texts_written;
  uint64_t most = 0;
  for (const writer_row& r : writers) {
    for (bool compiled : {false, true}) {
      leaf_texts_written = 0;
      EXPECT_EQ(outcome(program_of(r), compiled), expected) << r.name << (compiled ? " compiled" : "");
      if (leaf_texts_written > most) most = leaf_texts_written;
    }
  }
  leaf_texts_written = before + most + 1;
}

}  // namespace
