// The C runtime's behaviour, between the interpreter and the operating
// system.
//
// The interpreter was designed against a Windows C runtime; the calls it
// needs from there are provided here on top of POSIX, with the argument
// widths and the results the interpreter expects.  The memory the
// interpreter takes for itself is in support/memory_regions.h.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Low-level write on a descriptor; returns the count written or -1.
// Tests may replace the writer to observe the chunks that go out.
using platform_writer = int32_t (*)(int32_t fd, const void* buf, uint32_t count);
int32_t platform_write(int32_t fd, const void* buf, uint32_t count);
platform_writer platform_set_writer(platform_writer w);  // returns the old one
// One write, not restarted: an interrupt ends it (-1 with EINTR, or the
// count written before it came), so that a program blocked writing can be
// interrupted.
int32_t platform_write_once(int32_t fd, const void* buf, uint32_t count);

// Low-level read; an interrupt ends it (-1 with EINTR), so that a program
// blocked reading can be interrupted.
int32_t platform_read(int32_t fd, void* buf, uint32_t count);
int32_t platform_fileno(FILE* f);
FILE* platform_fdopen(int32_t fd, const char* mode);
int32_t platform_mkdir(const char* path);
// Renames a file or directory, refusing when the new name exists already,
// as Windows does (-1 with its number for that, EACCES): nothing is
// replaced and nothing lost.
int32_t platform_rename(const char* from, const char* to);
// Removes a file; a directory is refused, as Windows refuses it (-1 with
// EACCES).
int32_t platform_remove(const char* path);

// The Windows runtime's text functions, with its results on every host.
//
// _strdup: a malloc block holding a copy of s and its NUL; null for a null
// s and when the heap is exhausted.
char* platform_strdup(const char* s);
// _stricmp and _strnicmp: the bytes A to Z fold to lower case, every other
// byte stays (whatever the locale); the result is the first nonzero
// difference of folded bytes, first minus second, as unsigned bytes
// (-255 to 255), or 0 at the NUL.  _strnicmp looks at no more than n
// pairs; any n is an ordinary bound.
int32_t platform_stricmp(const char* a, const char* b);
int32_t platform_strnicmp(const char* a, const char* b, size_t n);
// strtok_s: the next token of s, or of the text at *context when s is
// null, bounded by the bytes of delims and the NUL.  The delimiter that
// ends the token becomes a NUL and *context the byte after it (at the
// text's NUL, the NUL itself).  No token left: null, with *context at the
// NUL.  A null s with a null *context has no text: null, *context kept.
char* platform_strtok_s(char* s, const char* delims, char** context);
// strtol and strtoul with the Windows long, 32 bits: blanks (tab to
// carriage return, space), a sign, then digits of the base (0 chooses 16
// after 0x or 0X, 8 after a leading 0, else 10; 16 skips a 0x or 0X).  A
// 0x or 0X that no hexadecimal digit follows, and a text with no digit,
// is no number: 0, *end at s.  Otherwise *end follows the last digit.
// Out of range, errno becomes ERANGE and strtol gives INT32_MIN or
// INT32_MAX, strtoul UINT32_MAX whatever the sign; strtoul negates a
// value in range modulo 2^32 ("-1" is 4294967295); errno is kept
// otherwise.  end may be null.  A base other than 0 and 2 to 36 reads
// nothing: 0, *end at s.
int32_t platform_strtol(const char* s, const char** end, int32_t base);
uint32_t platform_strtoul(const char* s, const char** end, int32_t base);
// strtod as the Windows runtime reports range: errno becomes ERANGE only
// when the value overflows to an infinity or a nonzero value underflows to
// zero; a subnormal result is no error (glibc calls it one) and errno is
// kept.  end may be null.
double platform_strtod(const char* s, const char** end);

// Binary file mode is the only mode on Linux: nothing to do.
void platform_set_binary_mode();
// The socket library needs no start-up on Linux; always succeeds (returns 0).
int32_t platform_socket_startup();

// Reads the NUL-terminated text at a raw address of this process into out,
// without the NUL.  Returns false, instead of faulting, when the memory up to
// the NUL is not readable.
bool platform_read_text_at(uint64_t address, std::string& out);

// Exit status of the process for a 32-bit exit code: the low 8 bits, except
// that the error code 0x80000000 becomes 128 so that no error looks like
// success to a shell.
int exit_status_of_code(uint32_t code);
