// Fields of records that programs lay out in memory: integers of 8 to 64
// bits, least significant byte first, at any byte offset and alignment.
//
// Programs read and write these records by offset (socket addresses,
// addrinfo, fd_set, dirent, struct tm, the stored time, end and position
// slots) and the byte access built-ins read and write the same integers
// inside values and at raw addresses; they all go through this pair.
#pragma once
#include <bit>
#include <cstddef>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "record fields are little-endian, as the host must be");

// The field of type T at a byte offset of the record.
template <class T>
T record_read(const void* record, size_t offset = 0) {
  T v;
  std::memcpy(&v, static_cast<const unsigned char*>(record) + offset, sizeof v);
  return v;
}

// Stores v in the field of type T at a byte offset of the record; no other
// byte changes.
template <class T>
void record_write(void* record, size_t offset, T v) {
  std::memcpy(static_cast<unsigned char*>(record) + offset, &v, sizeof v);
}
