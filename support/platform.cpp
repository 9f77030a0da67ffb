#include "support/platform.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

static int32_t posix_writer(int32_t fd, const void* buf, uint32_t count) {
  for (;;) {
    ssize_t n = ::write(fd, buf, count);
    if (n < 0 && errno == EINTR) continue;
    return static_cast<int32_t>(n);
  }
}

static platform_writer current_writer = posix_writer;

int32_t platform_write(int32_t fd, const void* buf, uint32_t count) {
  return current_writer(fd, buf, count);
}

platform_writer platform_set_writer(platform_writer w) {
  platform_writer old = current_writer;
  current_writer = w ? w : posix_writer;
  return old;
}

int32_t platform_write_once(int32_t fd, const void* buf, uint32_t count) {
  // The kernel moves at most 0x7ffff000 bytes at once: the count fits.
  return static_cast<int32_t>(::write(fd, buf, count));
}

int32_t platform_read(int32_t fd, void* buf, uint32_t count) {
  // The kernel moves at most 0x7ffff000 bytes at once: the count fits.
  return static_cast<int32_t>(::read(fd, buf, count));
}

int32_t platform_fileno(FILE* f) { return ::fileno(f); }
FILE* platform_fdopen(int32_t fd, const char* mode) { return ::fdopen(fd, mode); }
int32_t platform_mkdir(const char* path) { return ::mkdir(path, 0777); }

int32_t platform_rename(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno == EEXIST) errno = EACCES;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace flag: test first.
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EACCES;
    return -1;
  }
  return ::rename(from, to) == 0 ? 0 : -1;
}

int32_t platform_remove(const char* path) {
  if (::unlink(path) == 0) return 0;
  if (errno == EISDIR) errno = EACCES;
  return -1;
}

char* platform_strdup(const char* s) {
  if (!s) return nullptr;
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

static int32_t fold_capital(unsigned char c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

int32_t platform_strnicmp(const char* a, const char* b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    int32_t x = fold_capital(static_cast<unsigned char>(a[i]));
    int32_t d = x - fold_capital(static_cast<unsigned char>(b[i]));
    if (d != 0 || x == 0) return d;
  }
  return 0;
}

int32_t platform_stricmp(const char* a, const char* b) { return platform_strnicmp(a, b, SIZE_MAX); }

char* platform_strtok_s(char* s, const char* delims, char** context) {
  if (!s) s = *context;
  if (!s) return nullptr;
  s += std::strspn(s, delims);
  if (*s == '\0') {
    *context = s;
    return nullptr;
  }
  char* token = s;
  s += std::strcspn(s, delims);
  if (*s != '\0') *s++ = '\0';
  *context = s;
  return token;
}

namespace {

// What the integer readers found: the digits' value, saturated at 2^32
// (every larger value is out of range for both), its sign and where the
// reading stopped.
struct long_reading {
  uint64_t magnitude;
  bool negative;
  const char* end;
};

constexpr uint64_t long_saturated = uint64_t{1} << 32;

int32_t digit_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'z') return c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') return c - 'A' + 10;
  return 36;
}

bool is_blank_byte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

long_reading read_long(const char* s, int32_t base) {
  const long_reading none{0, false, s};
  if (base != 0 && (base < 2 || base > 36)) return none;
  const char* p = s;
  while (is_blank_byte(static_cast<unsigned char>(*p))) ++p;
  bool negative = *p == '-';
  if (*p == '+' || *p == '-') ++p;
  if ((base == 0 || base == 16) && p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    if (digit_value(static_cast<unsigned char>(p[2])) >= 16) return none;
    p += 2;
    base = 16;
  } else if (base == 0) {
    base = *p == '0' ? 8 : 10;
  }
  const char* first = p;
  uint64_t m = 0;
  for (int32_t d; (d = digit_value(static_cast<unsigned char>(*p))) < base; ++p)
    m = std::min(m * static_cast<uint64_t>(base) + static_cast<uint64_t>(d), long_saturated);
  if (p == first) return none;
  return {m, negative, p};
}

}  // namespace

int32_t platform_strtol(const char* s, const char** end, int32_t base) {
  long_reading r = read_long(s, base);
  if (end) *end = r.end;
  uint64_t limit = r.negative ? uint64_t{1} << 31 : (uint64_t{1} << 31) - 1;
  if (r.magnitude > limit) {
    errno = ERANGE;
    return r.negative ? INT32_MIN : INT32_MAX;
  }
  int64_t v = static_cast<int64_t>(r.magnitude);
  return static_cast<int32_t>(r.negative ? -v : v);
}

uint32_t platform_strtoul(const char* s, const char** end, int32_t base) {
  long_reading r = read_long(s, base);
  if (end) *end = r.end;
  if (r.magnitude > UINT32_MAX) {
    errno = ERANGE;
    return UINT32_MAX;
  }
  uint32_t v = static_cast<uint32_t>(r.magnitude);
  return r.negative ? 0u - v : v;
}

double platform_strtod(const char* s, const char** end) {
  int kept = errno;
  errno = 0;
  char* stop;
  double x = std::strtod(s, &stop);
  bool out_of_range = errno == ERANGE && (x == 0 || std::isinf(x));
  errno = out_of_range ? ERANGE : kept;
  if (end) *end = stop;
  return x;
}

// The memory is read through the kernel, a page at a time, so that an
// unmapped address is an error return rather than a fault.
bool platform_read_text_at(uint64_t address, std::string& out) {
  out.clear();
  constexpr uint64_t page = 4096;
  char buf[page];
  for (;;) {
    uint64_t n = page - (address % page);
    iovec local{buf, n};
    iovec remote{reinterpret_cast<void*>(static_cast<uintptr_t>(address)), n};
    ssize_t got = ::process_vm_readv(::getpid(), &local, 1, &remote, 1, 0);
    if (got != static_cast<ssize_t>(n)) return false;
    const void* nul = std::memchr(buf, 0, n);
    if (nul) {
      out.append(buf, static_cast<const char*>(nul) - buf);
      return true;
    }
    out.append(buf, n);
    address += n;
    if (address == 0) return false;  // wrapped around the address space
  }
}

void platform_set_binary_mode() {}
int32_t platform_socket_startup() { return 0; }

int exit_status_of_code(uint32_t code) {
  if (code == 0x80000000u) return 128;
  return static_cast<int>(code & 0xffu);
}
