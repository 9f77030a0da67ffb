// Directory enumeration in the manner of the Windows services that the
// directory built-ins were designed on (the full path of a path, a search
// opened on a pattern that gives its first entry, the next entry, closing
// the search), built on the Linux directory calls.
//
// What the callers rely on:
// - A pattern is a directory's path followed by the match-all name "*",
//   the only pattern the directory built-ins make; the search lists every
//   entry of that directory, "." and ".." among them, in the order the
//   file system gives them.
// - An entry carries its name and its attributes in the Windows bits:
//   directory, device (character and block devices, FIFOs), reparse point
//   (symbolic links and sockets, which Windows keeps as reparse points), or
//   normal for a regular file.  An entry whose type the directory does not
//   tell is asked with lstat.
// - Linux names are bytes, and they stay bytes: every byte of a name, 0x80
//   to 0xFF included, is one unit of it, as the Windows C runtime converts
//   bytes to wide units one for one in its C locale.  There are no short
//   (8.3) names on Linux.
// - None of these calls changes errno: failures are told by the result and,
//   for find_first, by a Windows error number.
#pragma once
#include <cstdint>
#include <string>

constexpr uint32_t file_attribute_directory = 0x10;
constexpr uint32_t file_attribute_device = 0x40;
constexpr uint32_t file_attribute_normal = 0x80;
constexpr uint32_t file_attribute_reparse_point = 0x400;

// The Windows error numbers that find_first gives.
constexpr uint32_t find_error_file_not_found = 2;  // a directory without entries
constexpr uint32_t find_error_path_not_found = 3;
constexpr uint32_t find_error_access_denied = 5;
constexpr uint32_t find_error_other = 31;          // ERROR_GEN_FAILURE
constexpr uint32_t find_error_invalid_name = 123;  // a pattern that is not a directory and "*"
constexpr uint32_t find_error_directory = 267;     // the path names no directory

// One entry of a search (the fields of the Windows find data that the
// directory built-ins read).
struct find_data {
  uint32_t attributes = 0;
  std::string name;
};

// An open search.
struct find_search;

// The full path of a path: the path itself when it begins with "/", else
// the working directory, "/" and the path.  Nothing is resolved or
// tested.  Empty when the working directory cannot be read.
std::string find_full_path(const std::string& path);

// Opens a search on a pattern (a directory's path and "*") and stores its
// first entry in *data.  Null on failure, with the Windows error number in
// *error: 3 when the directory does not exist, 5 when it may not be read,
// 267 when the path names something else, 2 when it has no entry at all,
// 123 for a pattern that is not a path and "*", 31 for other causes.
find_search* find_first(const std::string& pattern, find_data* data, uint32_t* error);

// Stores the search's next entry in *data; false at the end of the
// directory (and after it), *data unchanged.
bool find_next(find_search* search, find_data* data);

void find_close(find_search* search);
