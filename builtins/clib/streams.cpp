// Stream handles and positioning: opening streams on files, descriptors and
// temporary files, the standard output and error streams, buffers, flushing,
// the end-of-file and error flags, descriptors and positions.
//
// A stream is the address of the C runtime's FILE, which the program keeps;
// nothing here keeps a table of streams or tests one before use, except
// that an address in the null page is refused where the C runtime would
// read through it.
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

#include "builtins/binding.h"
#include "builtins/blocking_call.h"
#include "builtins/families.h"
#include "support/errno_kept.h"
#include "support/fdout.h"
#include "support/platform.h"
#include "support/record_field.h"

namespace {

// The mode "t" (text) is the host's only translation, so the C runtime's
// own reading of the mode serves: it ignores the letter.  Opening a FIFO
// waits for its other end, inside a blocking call scope as the reads and
// writes (a pending interrupt opens nothing: 0).
c_int fopen_call(c_text name, c_text mode) {
  return c_address(blocking_call_or<FILE*>(-1, nullptr, [&] { return std::fopen(name.p, mode.p); }));
}
c_int fdopen_call(c_int descriptor, c_text mode) { return c_address(platform_fdopen(descriptor.i32(), mode.p)); }
c_int tmpfile_call() { return c_address(std::tmpfile()); }

// Temporary file names, in a buffer of the Windows C runtime's length for
// them.  The name is one that no file has at the time of the call; its
// random part makes it hard to guess beforehand.
constexpr size_t tmpnam_length = 260;
char tmpnam_buffer[tmpnam_length];
uint64_t tmpnam_sequence = 0;

c_int tmpnam_call(c_addr_or_null buffer) {
  char* out = buffer.p ? static_cast<char*>(buffer.p) : tmpnam_buffer;
  char name[64];
  struct stat st;
  errno_kept kept;
  do {
    // The sequence alone keeps the names apart when no random bits come.
    uint64_t r = ++tmpnam_sequence * 0x9e3779b97f4a7c15ull, noise = 0;
    if (::getrandom(&noise, sizeof noise, GRND_NONBLOCK) == sizeof noise) r ^= noise;
    std::snprintf(name, sizeof name, "/tmp/vorn_%012llx", static_cast<unsigned long long>(r & 0xffffffffffffull));
  } while (::lstat(name, &st) == 0);
  std::memcpy(out, name, std::strlen(name) + 1);
  return c_address(out);
}

c_int stdout_call() { return c_address(stdout); }
c_int stderr_call() { return c_address(stderr); }

// Closing, flushing, setting the buffer and positioning write what the
// buffer holds, which may wait: inside a blocking call scope
// (builtins/blocking_call.h), as the writes.  An interrupt that ends
// fclose's flush still closes the stream; one that is pending makes no
// call.  Closing the error stream ends vorn's own lines on it
// (support/fdout.h).
c_int fclose_call(c_stream s) {
  FILE* f = s.stream();
  return c_int{blocking_stream_call(f, EOF, [f] {
    fdout_closing(::fileno(f));
    return std::fclose(f);
  })};
}

// The Windows C runtime's setbuf: full buffering in the program's 512 bytes,
// or none.  The stream writes into the program's buffer from then on, at
// calls of other built-ins (core/terms/registry.h).
constexpr size_t setbuf_size = 512;

void setbuf_call(c_stream s, c_addr_or_null buffer) {
  FILE* f = s.stream();
  char* b = static_cast<char*>(buffer.p);
  blocking_call scope(::fileno(f));
  if (scope.interrupted()) return;
  if (b) builtins_stream_buffer_lent();
  std::setvbuf(f, b, b ? _IOFBF : _IONBF, b ? setbuf_size : 0);
}

// A null stream flushes every stream.
c_int fflush_call(c_stream_or_null s) {
  FILE* f = s.stream();
  return c_int{blocking_stream_call(f, EOF, [f] { return std::fflush(f); })};
}
c_int feof_call(c_stream s) { return c_int{std::feof(s.stream()) ? 1 : 0}; }
c_int ferror_call(c_stream s) { return c_int{std::ferror(s.stream()) ? 1 : 0}; }
void clearerr_call(c_stream s) { std::clearerr(s.stream()); }
c_int fileno_call(c_stream s) { return c_int{platform_fileno(s.stream())}; }
void rewind_call(c_stream s) {
  FILE* f = s.stream();
  blocking_call b(::fileno(f));
  if (!b.interrupted()) std::rewind(f);
}

// The offset is a 32-bit long.
c_int fseek_call(c_stream s, c_int offset, c_int origin) {
  FILE* f = s.stream();
  return c_int{blocking_stream_call(f, -1, [&] { return std::fseek(f, offset.i32(), origin.i32()); })};
}

// A 32-bit long cannot hold a position beyond 2^31 - 1: -1 with EINVAL, as
// the Windows C runtime answers.
c_int ftell_call(c_stream s) {
  off_t at = ::ftello(s.stream());
  if (at > INT32_MAX) {
    errno = EINVAL;
    return c_int{-1};
  }
  return c_int{static_cast<int32_t>(at)};
}

// The program's position object is 8 bytes: the signed byte offset from the
// start of the file, little-endian.
c_int fgetpos_call(c_stream s, c_addr position) {
  int64_t at = ::ftello(s.stream());
  if (at < 0) return c_int{-1};
  record_write(position.p, 0, at);
  return c_int{0};
}

c_int fsetpos_call(c_stream s, c_addr position) {
  FILE* f = s.stream();
  int64_t at = record_read<int64_t>(position.p);
  return c_int{blocking_stream_call(f, -1, [&] { return ::fseeko(f, at, SEEK_SET) == 0 ? 0 : -1; })};
}

}  // namespace

const builtin_row stream_rows[] = {
    c_row<fopen_call>("fopen"),
    c_row<fdopen_call>("fdopen"),
    c_row<tmpfile_call>("tmpfile"),
    writes_by_address(c_row<tmpnam_call>("tmpnam")),
    c_row<stdout_call>("stdout"),
    c_row<stderr_call>("stderr"),
    c_row<fclose_call>("fclose"),
    writes_by_address(c_row<setbuf_call>("setbuf")),
    c_row<fflush_call>("fflush"),
    c_row<feof_call>("feof"),
    c_row<ferror_call>("ferror"),
    c_row<clearerr_call>("clearerr"),
    c_row<fileno_call>("fileno"),
    c_row<rewind_call>("rewind"),
    c_row<fseek_call>("fseek"),
    c_row<ftell_call>("ftell"),
    writes_by_address(c_row<fgetpos_call>("fgetpos")),
    c_row<fsetpos_call>("fsetpos"),
    {nullptr, 0, nullptr},
};
