// Directory listing: opendir, readdir, closedir and the size of a dirent
// record, on the directory search of builtins/clib/find_files.h.
//
// A handle is the address of a block that begins with the dirent record
// (builtins/clib/dirent_record.h) that every readdir on it fills, so the
// handle and the record have one address, valid until closedir.  Each
// readdir returns the entry that the previous call read ahead (first, the
// search's first entry) and reads the next one ahead, whose name gives the
// record's d_off.  Once no entry follows, every readdir yields 0.
// Error numbers are set in the host's numbering; the errno built-in gives
// them in the program's.
#include <cerrno>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/binding.h"
#include "builtins/clib/dirent_record.h"
#include "builtins/families.h"
#include "builtins/clib/find_files.h"

namespace {

// The longest path, in bytes, that opendir takes.
constexpr size_t path_limit = 260;

// The search of an open handle.
struct wdir {
  find_data data;
  // data holds an entry that readdir has not returned yet.
  bool cached = false;
  find_search* search = nullptr;
  // The directory's full path and "*".
  std::string pattern;
};

struct dir_block {
  unsigned char ent[dirent_size];
  wdir* inner;
};
static_assert(offsetof(dir_block, ent) == 0);

void wdir_free(wdir* w) {
  if (w->search) find_close(w->search);
  delete w;
}

int errno_of_find_error(uint32_t error) {
  switch (error) {
    case find_error_access_denied: return EACCES;
    case find_error_directory: return ENOTDIR;
    default: return ENOENT;
  }
}

// A search of the directory at the path, its first entry cached; null with
// errno set by the search's error, or unchanged when the full path cannot
// be made.
wdir* dir_open(const std::string& path) {
  if (path.empty()) {
    errno = ENOENT;
    return nullptr;
  }
  std::string full = find_full_path(path);
  if (full.empty()) return nullptr;
  wdir* w = new wdir;
  w->pattern = full + (full.back() == '/' ? "*" : "/*");
  uint32_t error = 0;
  w->search = find_first(w->pattern, &w->data, &error);
  if (!w->search) {
    wdir_free(w);
    errno = errno_of_find_error(error);
    return nullptr;
  }
  w->cached = true;
  return w;
}

// Fills the handle's record with the next entry and reads the one after it
// ahead; false at the end of the directory, the record untouched.  An
// entry whose name does not fit gives the "?" record and reads nothing
// ahead.
bool dir_read(dir_block* d) {
  wdir* w = d->inner;
  if (w->cached)
    w->cached = false;
  else if (!find_next(w->search, &w->data))
    return false;
  if (!dirent_fill(d->ent, w->data)) return true;
  w->cached = find_next(w->search, &w->data);
  dirent_set_next(d->ent, w->cached ? dirent_name_hash(w->data.name) : dirent_last);
  return true;
}

// The null address, and an empty path, name no directory.  A path longer
// than the limit is refused with ERANGE.
c_int opendir_call(c_text_or_null path) {
  if (!path.p || path.p[0] == '\0') {
    errno = ENOENT;
    return c_int{0};
  }
  size_t n = strnlen(path.p, path_limit + 1);
  if (n > path_limit) {
    errno = ERANGE;
    return c_int{0};
  }
  auto* d = static_cast<dir_block*>(std::calloc(1, sizeof(dir_block)));
  if (!d) return c_int{0};
  d->inner = dir_open(std::string(path.p, n));
  if (!d->inner) {
    std::free(d);
    return c_int{0};
  }
  return c_address(d);
}

c_int readdir_call(c_addr_or_null handle) {
  auto* d = static_cast<dir_block*>(handle.p);
  return d && dir_read(d) ? c_address(d) : c_int{0};
}

c_int closedir_call(c_addr_or_null handle) {
  auto* d = static_cast<dir_block*>(handle.p);
  if (!d) {
    errno = EBADF;
    return c_int{-1};
  }
  bool open = d->inner != nullptr;
  if (open) wdir_free(d->inner);
  d->inner = nullptr;
  std::free(d);
  if (!open) errno = EBADF;
  return c_int{open ? 0 : -1};
}

c_int dirent_call() { return c_int{static_cast<int64_t>(dirent_size)}; }

}  // namespace

const builtin_row directory_rows[] = {
    c_row<opendir_call>("opendir"),
    writes_by_address(c_row<readdir_call>("readdir")),
    c_row<closedir_call>("closedir"),
    c_row<dirent_call>("dirent"),
    {nullptr, 0, nullptr},
};
