// Stream input and output: bytes, lines and blocks on the C runtime's
// streams, a byte pushed back, and the message of the current errno.
//
// Buffers that the reading built-ins fill are addresses the program owns;
// the text that the writing built-ins take may be a value, whose own bytes
// bound every length given with it.
//
// Every read and write is one call of the C runtime's inside a blocking
// call scope (builtins/blocking_call.h): it gives what C gives, and an
// interrupt ends it wherever it waits (its result is never seen; bytes not
// yet written may be lost, as with any interrupt).
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>

#include "builtins/binding.h"
#include "builtins/families.h"
#include "builtins/blocking_call.h"

namespace {

constexpr int no_call = EOF;

// fgetc and getc, fputc and putc are one C function each.
c_int fgetc_call(c_stream s) {
  FILE* f = s.stream();
  return c_int{blocking_stream_call(f, no_call, [f] { return std::fgetc(f); })};
}
c_int getchar_call() { return c_int{blocking_call_or(STDIN_FILENO, no_call, [] { return std::getchar(); })}; }
c_int ungetc_call(c_int byte, c_stream s) { return c_int{std::ungetc(byte.i32(), s.stream())}; }

c_int fgets_call(c_addr buffer, c_int size, c_stream s) {
  FILE* f = s.stream();
  char* to = static_cast<char*>(buffer.p);
  return c_address(blocking_stream_call<char*>(f, nullptr, [&] { return std::fgets(to, size.i32(), f); }));
}

c_int fputc_call(c_int byte, c_stream s) {
  FILE* f = s.stream();
  return c_int{blocking_stream_call(f, no_call, [&] { return std::fputc(byte.i32(), f); })};
}
c_int putchar_call(c_int byte) {
  return c_int{blocking_call_or(STDOUT_FILENO, no_call, [&] { return std::putchar(byte.i32()); })};
}

// fputs takes its text as an address only.
c_int fputs_call(c_addr text, c_stream s) {
  FILE* f = s.stream();
  const char* t = static_cast<const char*>(text.p);
  return c_int{blocking_stream_call(f, no_call, [&] { return std::fputs(t, f); })};
}
c_int puts_call(c_text text) {
  return c_int{blocking_call_or(STDOUT_FILENO, no_call, [&] { return std::puts(text.p); })};
}

// size × count must fit a size_t.
bool block_fits(uint64_t size, uint64_t count) { return size == 0 || count <= SIZE_MAX / size; }

// A block of no bytes is no call: C touches neither the buffer nor the
// stream then, so a null-page address is refused (Z) only when bytes move.
bool refused(const void* buffer, FILE* f) { return address_is_null_page(buffer) || address_is_null_page(f); }

value fread_call(c_addr_unchecked buffer, c_int size, c_int count, c_stream_unchecked s) {
  uint64_t n = static_cast<uint64_t>(size.v), k = static_cast<uint64_t>(count.v);
  if (!block_fits(n, k)) return leaf_z();
  if (n == 0 || k == 0) return c_wrap(c_uint{0});
  FILE* f = s.stream();
  if (refused(buffer.p, f)) return leaf_z();
  return c_wrap(c_uint{blocking_stream_call<size_t>(f, 0, [&] { return std::fread(buffer.p, n, k, f); })});
}

// Whole elements only, and never beyond the bytes of a value given as the
// buffer.
value fwrite_call(c_text_unchecked buffer, c_nat size, c_nat count, c_stream_unchecked s) {
  if (!block_fits(size.v, count.v)) return leaf_z();
  uint64_t k = size.v == 0 ? count.v : buffer.clip(size.v * count.v) / size.v;
  if (size.v == 0 || k == 0) return c_wrap(c_int{0});
  FILE* f = s.stream();
  if (refused(buffer.p, f)) return leaf_z();
  size_t written = blocking_stream_call<size_t>(f, 0, [&] { return std::fwrite(buffer.p, size.v, k, f); });
  return c_wrap(c_int{static_cast<int64_t>(written)});
}

// A null or empty message writes only the errno text and the line feed.
void perror_call(c_text_or_null message) {
  blocking_call b(STDERR_FILENO);
  if (!b.interrupted()) std::perror(message.p);
}

}  // namespace

const builtin_row stdio_rows[] = {
    c_row<fgetc_call>("fgetc"),
    c_row<fgetc_call>("getc"),
    c_row<getchar_call>("getchar"),
    c_row<ungetc_call>("ungetc"),
    writes_by_address(c_row<fgets_call>("fgets")),
    c_row<fputc_call>("fputc"),
    c_row<fputc_call>("putc"),
    c_row<putchar_call>("putchar"),
    c_row<fputs_call>("fputs"),
    c_row<puts_call>("puts"),
    writes_by_address(c_row<fread_call>("fread")),
    c_row<fwrite_call>("fwrite"),
    c_row<perror_call>("perror"),
    {nullptr, 0, nullptr},
};
