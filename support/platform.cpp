#include "support/platform.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <new>
#include <strings.h>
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

int32_t platform_read(int32_t fd, void* buf, uint32_t count) {
  // The kernel moves at most 0x7ffff000 bytes at once: the count fits.
  return static_cast<int32_t>(::read(fd, buf, count));
}

int32_t platform_fileno(FILE* f) { return ::fileno(f); }
FILE* platform_fdopen(int32_t fd, const char* mode) { return ::fdopen(fd, mode); }
int32_t platform_mkdir(const char* path) { return ::mkdir(path, 0777); }

int32_t platform_rename(const char* from, const char* to) {
  if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL && errno != ENOSYS) return -1;
  // A file system without the no-replace flag: test first.
  struct stat st;
  if (::lstat(to, &st) == 0) {
    errno = EEXIST;
    return -1;
  }
  return ::rename(from, to) == 0 ? 0 : -1;
}

int32_t platform_remove(const char* path) { return ::unlink(path) == 0 ? 0 : -1; }

char* platform_strdup(const char* s) {
  size_t n = std::strlen(s) + 1;
  char* d = static_cast<char*>(std::malloc(n));
  if (d) std::memcpy(d, s, n);
  return d;
}

int32_t platform_stricmp(const char* a, const char* b) { return ::strcasecmp(a, b); }
int32_t platform_strnicmp(const char* a, const char* b, size_t n) { return ::strncasecmp(a, b, n); }
char* platform_strtok_s(char* s, const char* delims, char** context) {
  return ::strtok_r(s, delims, context);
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

void platform_out_of_memory() {
  static const char msg[] = "vorn: out of memory\n";
  ssize_t ignored = ::write(2, msg, sizeof msg - 1);
  (void)ignored;
  ::_exit(exit_status_of_code(0x80000000u));
}

void* xmalloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) platform_out_of_memory();
  return p;
}

void* xrealloc(void* p, size_t n) {
  void* q = std::realloc(p, n ? n : 1);
  if (!q) platform_out_of_memory();
  return q;
}

void platform_install_new_handler() { std::set_new_handler(platform_out_of_memory); }

int exit_status_of_code(uint32_t code) {
  if (code == 0x80000000u) return 128;
  return static_cast<int>(code & 0xffu);
}
