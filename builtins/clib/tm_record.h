// The calendar record and the stored time as programs lay them out in
// memory, little-endian and unaligned:
// - a calendar record (struct tm) is nine signed 32-bit fields, 36 bytes:
//   seconds, minutes, hours, day of the month, month (0 to 11), years since
//   1900, day of the week (Sunday 0), day of the year (0 to 365), the
//   daylight-saving flag;
// - a stored time (time_t) is a signed 64-bit count of seconds since
//   1970-01-01 00:00:00 UTC, 8 bytes.
// The C library's own struct tm is larger (56 bytes here, with the zone's
// offset and name after the nine fields), so a program's record is never
// handed to it: the nine fields are copied into one of the library's and
// back out, and nothing is read or written past the 36 bytes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <ctime>

constexpr size_t tm_record_size = 36;
constexpr size_t stored_time_size = 8;

// The nine fields of the record at the address; the library's further
// fields are zero (no zone offset, no zone name).
struct tm tm_record_read(const void* record);
// Writes the nine fields into the record at the address.
void tm_record_write(void* record, const struct tm& fields);

int64_t stored_time_read(const void* slot);
void stored_time_write(void* slot, int64_t t);
