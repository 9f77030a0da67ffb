// Streams: opening, positioning, flags and buffers; reading and writing
// bytes, lines and blocks.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>

#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

class Streams : public ClibTest {};

TEST_F(Streams, OpeningAMissingFileGivesZeroAndErrnoTwo) {
  EXPECT_EQ(integer(open("missing", "r")), 0);
  EXPECT_EQ(integer(call("errno")), 2);
  // The name may be bracket data or an address too; a numb or real is refused.
  EXPECT_EQ(integer(call("fopen", term("[/nonexistent/x]"), post("r"))), 0);
  errno = 0;
  EXPECT_TRUE(is_z(call("fopen", num("002"), post("r"))));
  EXPECT_TRUE(is_z(call("fopen", real(1.0), post("r"))));
  EXPECT_TRUE(is_z(call("fopen", post(path("x")), num(0))));  // the mode is read by the C runtime
  EXPECT_EQ(errno, 0);
}

TEST_F(Streams, EveryModeWritesBytesUnchanged) {
  for (const char* mode : {"w", "wb", "wt", "w+", "w+t"}) {
    value f = open("f", mode);
    ASSERT_NE(integer(f), 0) << mode;
    EXPECT_EQ(integer(call("fputs", address("a\nb"), f)) >= 0, true);
    EXPECT_EQ(integer(call("fclose", f)), 0);
    EXPECT_EQ(file_text(path("f")), "a\nb") << mode;
  }
  value f = open("f", "a");
  call("fputc", num(99), f);
  call("fclose", f);
  f = open("f", "rt");
  EXPECT_EQ(integer(call("fgetc", f)), 'a');
  call("fclose", f);
  EXPECT_EQ(file_text(path("f")), "a\nbc");
}

TEST_F(Streams, SeekOffsetsAre32BitLongs) {
  write_file(path("f"), std::string(100, 'x'));
  value f = open("f", "rb");
  EXPECT_EQ(integer(call("fseek", f, num("4294967306"), num(0))), 0);
  EXPECT_EQ(integer(call("ftell", f)), 10);
  EXPECT_EQ(integer(call("fseek", f, num(-4), num(1))), 0);
  EXPECT_EQ(integer(call("ftell", f)), 6);
  EXPECT_EQ(integer(call("fseek", f, num(0), num(2))), 0);
  EXPECT_EQ(integer(call("ftell", f)), 100);
  // 2^31 is -2^31 as a long: before the start.
  EXPECT_EQ(integer(call("fseek", f, num("2147483648"), num(0))), -1);
  EXPECT_EQ(integer(call("fseek", f, num(0), num("4294967296"))), 0);  // origin 0
  call("rewind", f);
  EXPECT_EQ(integer(call("ftell", f)), 0);
  call("fclose", f);
}

TEST_F(Streams, PositionsBeyond2GiBOnlyThroughTheEightBytePosition) {
  value f = open("big", "w+b");
  int64_t pos = (int64_t(1) << 31) + 5;
  EXPECT_EQ(integer(call("fsetpos", f, address(&pos))), 0);
  EXPECT_EQ(integer(call("fputc", num(65), f)), 65);
  EXPECT_EQ(integer(call("ftell", f)), -1);
  EXPECT_EQ(integer(call("errno")), 22);
  int64_t got = 0;
  EXPECT_EQ(integer(call("fgetpos", f, address(&got))), 0);
  EXPECT_EQ(got, (int64_t(1) << 31) + 6);
  pos = 3;
  EXPECT_EQ(integer(call("fsetpos", f, address(&pos))), 0);
  EXPECT_EQ(integer(call("ftell", f)), 3);
  // The position object is read and written by the C runtime: not in the
  // null page.
  EXPECT_TRUE(is_z(call("fgetpos", f, num(0))));
  call("fclose", f);
}

TEST_F(Streams, EndOfFileAndErrorFlagsAreOneOrZero) {
  write_file(path("f"), "ab");
  value f = open("f", "r");
  EXPECT_EQ(integer(call("fgetc", f)), 'a');
  EXPECT_EQ(integer(call("getc", f)), 'b');
  EXPECT_EQ(integer(call("feof", f)), 0);
  EXPECT_EQ(integer(call("fgetc", f)), -1);
  EXPECT_EQ(integer(call("feof", f)), 1);
  EXPECT_EQ(integer(call("ferror", f)), 0);
  EXPECT_EQ(show(call("clearerr", f)), "I");
  EXPECT_EQ(integer(call("feof", f)), 0);
  EXPECT_EQ(integer(call("fgetc", f)), -1);
  call("rewind", f);
  EXPECT_EQ(integer(call("feof", f)), 0);
  EXPECT_EQ(integer(call("fputc", num(65), f)), -1);  // read-only stream
  EXPECT_EQ(integer(call("ferror", f)), 1);
  call("fclose", f);
}

TEST_F(Streams, StandardStreamsAndDescriptors) {
  EXPECT_EQ(integer(call("fileno", call("stdout"))), 1);
  EXPECT_EQ(integer(call("fileno", call("stderr"))), 2);
  EXPECT_EQ(pointer<FILE>(call("stdout")), stdout);
  write_file(path("f"), "xyz");
  value f = open("f", "r");
  value g = call("fdopen", call("fileno", f), post("r"));
  ASSERT_NE(integer(g), 0);
  EXPECT_EQ(integer(call("fgetc", g)), 'x');
  call("fclose", g);
  call("fclose", f);  // its descriptor went with g
  EXPECT_EQ(integer(call("fdopen", num(-1), post("r"))), 0);
  EXPECT_EQ(integer(call("errno")), 9);
}

TEST_F(Streams, TemporaryFilesAndNames) {
  value t = call("tmpfile");
  ASSERT_NE(integer(t), 0);
  EXPECT_EQ(integer(call("fputc", num(7), t)), 7);
  call("rewind", t);
  EXPECT_EQ(integer(call("fgetc", t)), 7);
  EXPECT_EQ(integer(call("fclose", t)), 0);

  value a = call("tmpnam", num(0));
  std::string first = pointer(a);
  value b = call("tmpnam", num(0));
  EXPECT_EQ(integer(a), integer(b));
  EXPECT_NE(std::string(pointer(b)), first);
  EXPECT_EQ(access(pointer(b), F_OK), -1);
  char buffer[260];
  EXPECT_EQ(pointer(call("tmpnam", address(buffer))), buffer);
  EXPECT_LT(std::strlen(buffer), 260u);
}

TEST_F(Streams, FlushingAndBuffers) {
  value f = open("f", "w");
  static char buffer[512];
  EXPECT_EQ(show(call("setbuf", f, address(buffer))), "I");
  call("fputc", num(65), f);
  EXPECT_EQ(file_text(path("f")), "");
  EXPECT_EQ(integer(call("fflush", num(0))), 0);  // every stream
  EXPECT_EQ(file_text(path("f")), "A");
  call("fclose", f);
  f = open("g", "w");
  EXPECT_EQ(show(call("setbuf", f, num(0))), "I");  // unbuffered
  call("fputc", num(66), f);
  EXPECT_EQ(file_text(path("g")), "B");
  call("fclose", f);
}

TEST_F(Streams, NullAndWrongStreamsGiveZWithNothingDone) {
  for (const char* name : {"fclose", "feof", "ferror", "clearerr", "fileno", "rewind", "ftell", "fgetc", "getc"}) {
    errno = 0;
    EXPECT_TRUE(is_z(call(name, num(0)))) << name;
    EXPECT_TRUE(is_z(call(name, post("not a stream")))) << name;
    EXPECT_EQ(errno, 0) << name;
  }
  EXPECT_TRUE(is_z(call("fputc", num(65), num(16))));
  EXPECT_TRUE(is_z(call("fseek", num(0), num(0), num(0))));
}

TEST_F(Streams, BytesAndPushBack) {
  value f = open("f", "w+");
  EXPECT_EQ(integer(call("fputc", num(321), f)), 65);
  EXPECT_EQ(integer(call("putc", num(-1), f)), 255);
  call("rewind", f);
  EXPECT_EQ(integer(call("fgetc", f)), 65);
  EXPECT_EQ(integer(call("fgetc", f)), 255);
  EXPECT_EQ(integer(call("ungetc", num(65), f)), 65);
  EXPECT_EQ(integer(call("fgetc", f)), 65);
  EXPECT_EQ(integer(call("ungetc", num(-1), f)), -1);
  EXPECT_EQ(integer(call("fgetc", f)), -1);
  call("fclose", f);
}

TEST_F(Streams, LinesAtMostSizeMinusOneBytes) {
  write_file(path("f"), "first line\n" + std::string(40, 'y'));
  value f = open("f", "r");
  char buffer[64];
  std::memset(buffer, 'q', sizeof buffer);
  EXPECT_EQ(pointer(call("fgets", address(buffer), num(1), f)), buffer);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(pointer(call("fgets", address(buffer), num(64), f)), buffer);
  EXPECT_STREQ(buffer, "first line\n");
  EXPECT_EQ(pointer(call("fgets", address(buffer), num("4294967312"), f)), buffer);
  EXPECT_EQ(std::string(buffer), std::string(15, 'y'));
  EXPECT_EQ(pointer(call("fgets", address(buffer), num(64), f)), buffer);
  EXPECT_EQ(integer(call("fgets", address(buffer), num(64), f)), 0);
  EXPECT_TRUE(is_z(call("fgets", post("buffer"), num(5), f)));
  EXPECT_TRUE(is_z(call("fputs", post("text"), f)));
  call("fclose", f);
}

TEST_F(Streams, BlocksOfWholeElements) {
  write_file(path("f"), "abcd");
  value f = open("f", "r");
  char buffer[16] = {};
  EXPECT_EQ(integer(call("fread", address(buffer), num(1), num(10), f)), 4);
  EXPECT_STREQ(buffer, "abcd");
  EXPECT_EQ(integer(call("fread", address(buffer), num(1), num(10), f)), 0);
  EXPECT_EQ(integer(call("feof", f)), 1);
  call("rewind", f);
  EXPECT_EQ(integer(call("fread", address(buffer), num(3), num(2), f)), 1);
  // A size that overflows with its count is refused before reading.
  EXPECT_TRUE(is_z(call("fread", address(buffer), num(-1), num(2), f)));
  call("fclose", f);
}

// With a size or a count of 0, C touches neither the buffer nor the
// stream: 0, whatever the addresses.  Where bytes would move, an address
// in the null page is refused (Z), with nothing called.
TEST_F(Streams, BlocksOfNoBytesTouchNeitherBufferNorStream) {
  char buffer[4];
  const int64_t empty[][2] = {{0, 0}, {1, 0}, {0, 1}};
  for (const auto& [size, count] : empty) {
    SCOPED_TRACE(std::to_string(size) + " x " + std::to_string(count));
    EXPECT_EQ(integer(call("fread", address(buffer), num(size), num(count), num(0))), 0);
    EXPECT_EQ(integer(call("fread", num(0), num(size), num(count), num(16))), 0);
    EXPECT_EQ(integer(call("fwrite", post(""), num(size), num(count), num(0))), 0);
    EXPECT_EQ(integer(call("fwrite", num(0), num(size), num(count), num(16))), 0);
  }
  // Cut to the bytes of the value, the count is 0 too.
  EXPECT_EQ(integer(call("fwrite", post(""), num(1), num(5), num(0))), 0);
  value f = open("f", "w+");
  errno = 0;
  EXPECT_TRUE(is_z(call("fread", address(buffer), num(1), num(1), num(0))));
  EXPECT_TRUE(is_z(call("fread", num(16), num(1), num(1), f)));
  EXPECT_TRUE(is_z(call("fwrite", post("a"), num(1), num(1), num(0))));
  EXPECT_TRUE(is_z(call("fwrite", num(16), num(1), num(1), f)));
  EXPECT_EQ(errno, 0);
  call("fclose", f);
}

TEST_F(Streams, WritesNeverReadPastTheValue) {
  value f = open("f", "w");
  EXPECT_EQ(integer(call("fwrite", post("abc"), num(1), num(10), f)), 3);
  EXPECT_EQ(integer(call("fwrite", post("abcdefg"), num(2), num(10), f)), 3);
  EXPECT_EQ(integer(call("fwrite", term("[x[y]]"), num(1), num(100), f)), 6);
  EXPECT_EQ(integer(call("fwrite", app_make(term("[p]"), term("[q]")), num(5), num(1), f)), 1);
  EXPECT_EQ(integer(call("fwrite", address("0123456789"), num(2), num(2), f)), 2);
  EXPECT_EQ(integer(call("fwrite", post("abc"), leaf("K"), num(3), f)), 0);
  EXPECT_EQ(integer(call("fwrite", post("abc"), num(1), leaf("K"), f)), 0);
  EXPECT_EQ(integer(call("fwrite", post("abc"), num(0), num(3), f)), 0);
  EXPECT_TRUE(is_z(call("fwrite", post("abc"), num(-1), num(1), f)));
  EXPECT_TRUE(is_z(call("fwrite", post("abc"), num("4294967296"), num("4294967296"), f)));
  call("fclose", f);
  EXPECT_EQ(file_text(path("f")), "abcabcdef[x[y]][p[q]0123");
}

}  // namespace
