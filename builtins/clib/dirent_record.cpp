#include "builtins/clib/dirent_record.h"

#include <cerrno>
#include <cstring>

#include "support/record_field.h"

namespace {

constexpr size_t ino_offset = 0;
constexpr size_t off_offset = 4;
constexpr size_t reclen_offset = 8;
constexpr size_t namlen_offset = 16;
constexpr size_t type_offset = 24;

constexpr int32_t type_device = 0x2000;
constexpr int32_t type_reparse_point = 0xC000;
constexpr int32_t type_directory = 0x4000;
constexpr int32_t type_file = 0x8000;

constexpr uint32_t hash_start = 5381;
constexpr size_t hash_units = 260;

void fill_fields(unsigned char* record, const char* name, size_t length, int32_t type, uint16_t reclen) {
  record_write<uint32_t>(record, ino_offset, 0);
  record_write<uint16_t>(record, reclen_offset, reclen);
  record_write<uint64_t>(record, namlen_offset, length);
  record_write<int32_t>(record, type_offset, type);
  std::memcpy(record + dirent_name_offset, name, length);
  record[dirent_name_offset + length] = '\0';
}

}  // namespace

int32_t dirent_type_of(uint32_t attributes) {
  if (attributes & file_attribute_device) return type_device;
  if (attributes & file_attribute_reparse_point) return type_reparse_point;
  if (attributes & file_attribute_directory) return type_directory;
  return type_file;
}

int32_t dirent_name_hash(const std::string& name) {
  uint32_t h = hash_start;
  size_t n = name.size() < hash_units ? name.size() : hash_units;
  for (size_t i = 0; i < n && name[i] != '\0'; ++i) h = h * 33 + static_cast<unsigned char>(name[i]);
  return static_cast<int32_t>(h & 0x7fffffff);
}

bool dirent_fill(unsigned char* record, const find_data& entry) {
  if (entry.name.size() < dirent_name_field) {
    fill_fields(record, entry.name.data(), entry.name.size(), dirent_type_of(entry.attributes), dirent_size);
    return true;
  }
  fill_fields(record, "?", 1, 0, 0);
  dirent_set_next(record, -1);
  errno = ERANGE;
  return false;
}

void dirent_set_next(unsigned char* record, int32_t d_off) { record_write<int32_t>(record, off_offset, d_off); }
