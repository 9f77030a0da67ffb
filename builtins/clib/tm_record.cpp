#include "builtins/clib/tm_record.h"

#include <cstring>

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
  const unsigned char* p = static_cast<const unsigned char*>(record);
  for (int tm::*f : record_fields) {
    int32_t v;
    std::memcpy(&v, p, field_size);
    fields.*f = v;
    p += field_size;
  }
  return fields;
}

void tm_record_write(void* record, const struct tm& fields) {
  unsigned char* p = static_cast<unsigned char*>(record);
  for (int tm::*f : record_fields) {
    int32_t v = fields.*f;
    std::memcpy(p, &v, field_size);
    p += field_size;
  }
}

int64_t stored_time_read(const void* slot) {
  int64_t t;
  std::memcpy(&t, slot, stored_time_size);
  return t;
}

void stored_time_write(void* slot, int64_t t) { std::memcpy(slot, &t, stored_time_size); }
