#include "builtins/clib/tm_record.h"

#include "support/record_field.h"

namespace {

// The library's fields in record order, 4 bytes each.
constexpr int tm::*record_fields[] = {
    &tm::tm_sec, &tm::tm_min, &tm::tm_hour, &tm::tm_mday, &tm::tm_mon,
    &tm::tm_year, &tm::tm_wday, &tm::tm_yday, &tm::tm_isdst,
};
constexpr size_t field_size = 4;
static_assert(sizeof record_fields / sizeof record_fields[0] * field_size == tm_record_size);

}  // namespace

struct tm tm_record_read(const void* record) {
  struct tm fields {};
  size_t offset = 0;
  for (int tm::*f : record_fields) {
    fields.*f = record_read<int32_t>(record, offset);
    offset += field_size;
  }
  return fields;
}

void tm_record_write(void* record, const struct tm& fields) {
  size_t offset = 0;
  for (int tm::*f : record_fields) {
    record_write<int32_t>(record, offset, fields.*f);
    offset += field_size;
  }
}

int64_t stored_time_read(const void* slot) { return record_read<int64_t>(slot); }

void stored_time_write(void* slot, int64_t t) { record_write<int64_t>(slot, 0, t); }
