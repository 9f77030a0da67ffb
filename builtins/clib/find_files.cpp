#include "builtins/clib/find_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "support/errno_kept.h"

struct find_search {
  DIR* dir;
  // Once the directory has said that no entry follows, the search stays at
  // its end even when entries are added afterwards.
  bool ended;
};

namespace {

uint32_t attributes_of_mode(mode_t mode) {
  if (S_ISDIR(mode)) return file_attribute_directory;
  if (S_ISLNK(mode) || S_ISSOCK(mode)) return file_attribute_reparse_point;
  if (S_ISCHR(mode) || S_ISBLK(mode) || S_ISFIFO(mode)) return file_attribute_device;
  return file_attribute_normal;
}

// The attributes of an entry whose type the directory tells; 0 when it
// does not.
uint32_t attributes_of_type(unsigned char type) {
  switch (type) {
    case DT_DIR: return file_attribute_directory;
    case DT_LNK:
    case DT_SOCK: return file_attribute_reparse_point;
    case DT_CHR:
    case DT_BLK:
    case DT_FIFO: return file_attribute_device;
    case DT_REG: return file_attribute_normal;
    default: return 0;
  }
}

// An entry that vanished before lstat could ask for its type counts as a
// plain file: it was listed, and nothing more is known of it.
uint32_t attributes_asked(DIR* dir, const char* name) {
  struct stat st;
  if (::fstatat(::dirfd(dir), name, &st, AT_SYMLINK_NOFOLLOW) != 0) return file_attribute_normal;
  return attributes_of_mode(st.st_mode);
}

bool read_entry(find_search* search, find_data* data) {
  if (search->ended) return false;
  const dirent* e = ::readdir(search->dir);
  if (!e) {
    search->ended = true;
    return false;
  }
  uint32_t attributes = attributes_of_type(e->d_type);
  data->attributes = attributes ? attributes : attributes_asked(search->dir, e->d_name);
  data->name = e->d_name;
  return true;
}

uint32_t find_error_of(int host) {
  switch (host) {
    case ENOENT: return find_error_path_not_found;
    case EACCES:
    case EPERM: return find_error_access_denied;
    case ENOTDIR: return find_error_directory;
    default: return find_error_other;
  }
}

constexpr char separator = '/';
constexpr char match_all = '*';

}  // namespace

std::string find_full_path(const std::string& path) {
  if (!path.empty() && path[0] == separator) return path;
  errno_kept kept;
  char* cwd = ::getcwd(nullptr, 0);
  if (!cwd) return "";
  std::string full = cwd;
  std::free(cwd);
  if (full.back() != separator) full += separator;
  return full + path;
}

find_search* find_first(const std::string& pattern, find_data* data, uint32_t* error) {
  errno_kept kept;
  size_t n = pattern.size();
  if (n < 2 || pattern[n - 1] != match_all || pattern[n - 2] != separator) {
    *error = find_error_invalid_name;
    return nullptr;
  }
  DIR* dir = ::opendir(pattern.substr(0, n - 1).c_str());
  if (!dir) {
    *error = find_error_of(errno);
    return nullptr;
  }
  find_search* search = new find_search{dir, false};
  if (!read_entry(search, data)) {
    find_close(search);
    *error = find_error_file_not_found;
    return nullptr;
  }
  return search;
}

bool find_next(find_search* search, find_data* data) {
  errno_kept kept;
  return read_entry(search, data);
}

void find_close(find_search* search) {
  errno_kept kept;
  ::closedir(search->dir);
  delete search;
}
