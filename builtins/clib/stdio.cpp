// Stream input and output: bytes, lines and blocks on the C runtime's
// streams, a byte pushed back, and the message of the current errno.
//
// Buffers that the reading built-ins fill are addresses the program owns;
// the text that the writing built-ins take may be a value, whose own bytes
// bound every length given with it.
//
// A read that may wait first waits for its stream (builtins/wait_ready.h),
// so that an interrupt that comes just before it is not lost.  fgets and
// fread, which may read many times, go in pieces that each wait first and
// read at most once; a pending interrupt ends them (their result is never
// seen).
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "builtins/binding.h"
#include "builtins/families.h"
#include "builtins/wait_ready.h"

namespace {

bool interrupted(FILE* f) { return wait_stream(f) == wait_result::interrupted; }

// fgetc and getc, fputc and putc are one C function each.
c_int fgetc_call(c_stream s) {
  FILE* f = s.stream();
  return c_int{interrupted(f) ? EOF : std::fgetc(f)};
}
c_int getchar_call() { return c_int{interrupted(stdin) ? EOF : std::getchar()}; }
c_int ungetc_call(c_int byte, c_stream s) { return c_int{std::ungetc(byte.i32(), s.stream())}; }

// Up to size - 1 bytes, to the first line feed.  As glibc's fgets: null
// when nothing was read before the end, or when a read failed.
char* fgets_in_pieces(char* buffer, int32_t size, FILE* f) {
  int32_t i = 0;
  while (i + 1 < size) {
    if (interrupted(f)) return nullptr;
    int c = std::getc(f);
    if (c == EOF) {
      if (!std::feof(f) && errno != EAGAIN) return nullptr;
      break;
    }
    buffer[i++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (i == 0) return nullptr;
  buffer[i] = '\0';
  return buffer;
}

c_int fgets_call(c_addr buffer, c_int size, c_stream s) {
  FILE* f = s.stream();
  char* b = static_cast<char*>(buffer.p);
  int32_t n = size.i32();
  bool pieces = n > 1 && !stream_serves(f, static_cast<size_t>(n - 1), '\n') && stream_may_wait(f);
  return c_address(pieces ? fgets_in_pieces(b, n, f) : std::fgets(b, n, f));
}

c_int fputc_call(c_int byte, c_stream s) { return c_int{std::fputc(byte.i32(), s.stream())}; }
c_int putchar_call(c_int byte) { return c_int{std::putchar(byte.i32())}; }

// fputs takes its text as an address only.
c_int fputs_call(c_addr text, c_stream s) { return c_int{std::fputs(static_cast<const char*>(text.p), s.stream())}; }
c_int puts_call(c_text text) { return c_int{std::puts(text.p)}; }

// size × count must fit a size_t.
bool block_fits(uint64_t size, uint64_t count) { return size == 0 || count <= SIZE_MAX / size; }

// Up to `want` bytes with at most one read: those in the buffer, or,
// after waiting, the first byte that a read brings and the rest it
// buffered.  0 at the end, on a failed read, or when interrupted.
size_t read_piece(FILE* f, char* to, size_t want) {
  if (interrupted(f)) return 0;
  if (size_t have = stream_buffered(f)) return std::fread(to, 1, std::min(want, have), f);
  int c = std::getc(f);
  if (c == EOF) return 0;
  *to = static_cast<char>(c);
  return 1 + std::fread(to + 1, 1, std::min(want - 1, stream_buffered(f)), f);
}

// As glibc's fread: whole elements read; the bytes of a last partial
// element are consumed.
size_t fread_in_pieces(char* to, size_t size, size_t count, FILE* f) {
  size_t total = size * count, got = 0;
  while (got < total)
    if (size_t n = read_piece(f, to + got, total - got)) got += n;
    else break;
  return got / size;
}

value fread_call(c_addr buffer, c_int size, c_int count, c_stream s) {
  uint64_t n = static_cast<uint64_t>(size.v), k = static_cast<uint64_t>(count.v);
  if (!block_fits(n, k)) return leaf_z();
  FILE* f = s.stream();
  if (n == 0 || k == 0 || stream_serves(f, n * k, -1) || !stream_may_wait(f))
    return c_wrap(c_uint{std::fread(buffer.p, n, k, f)});
  return c_wrap(c_uint{fread_in_pieces(static_cast<char*>(buffer.p), n, k, f)});
}

// Whole elements only, and never beyond the bytes of a value given as the
// buffer.
value fwrite_call(c_text buffer, c_nat size, c_nat count, c_stream s) {
  if (!block_fits(size.v, count.v)) return leaf_z();
  uint64_t k = size.v == 0 ? count.v : buffer.clip(size.v * count.v) / size.v;
  return c_wrap(c_int{static_cast<int64_t>(std::fwrite(buffer.p, size.v, k, s.stream()))});
}

// A null or empty message writes only the errno text and the line feed.
void perror_call(c_text_or_null message) { std::perror(message.p); }

}  // namespace

const builtin_row stdio_rows[] = {
    c_row<fgetc_call>("fgetc"),
    c_row<fgetc_call>("getc"),
    c_row<getchar_call>("getchar"),
    c_row<ungetc_call>("ungetc"),
    c_row<fgets_call>("fgets"),
    c_row<fputc_call>("fputc"),
    c_row<fputc_call>("putc"),
    c_row<putchar_call>("putchar"),
    c_row<fputs_call>("fputs"),
    c_row<puts_call>("puts"),
    c_row<fread_call>("fread"),
    c_row<fwrite_call>("fwrite"),
    c_row<perror_call>("perror"),
    {nullptr, 0, nullptr},
};
