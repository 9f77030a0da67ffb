// Time: the clock, calendar conversions and formatting.  Times are plain
// integers; stored times, calendar records and text buffers travel as
// addresses, in the layouts of builtins/clib/tm_record.h.  Local time
// follows TZ.
//
// gmtime and localtime fill one shared calendar record, asctime and ctime
// one shared 26-byte text buffer: each call overwrites what the other of
// its pair returned.  Neither belongs to the program, which reads them and
// never frees them.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "builtins/binding.h"
#include "builtins/clib/tm_record.h"
#include "builtins/families.h"
#include "support/errno_kept.h"

namespace {

alignas(8) unsigned char shared_fields[tm_record_size];

// The text form: 24 characters, a newline and a NUL.
constexpr size_t text_size = 26;
char shared_text[text_size];

// The current time, also stored at the slot unless it is null.
c_int time_call(c_addr_or_null slot) {
  int64_t now = std::time(nullptr);
  if (slot.p) stored_time_write(slot.p, now);
  return c_int{now};
}

c_real difftime_call(c_int t1, c_int t0) { return c_real{std::difftime(t1.v, t0.v)}; }

using converter = struct tm* (*)(const time_t*, struct tm*);

// The stored time at the slot in calendar fields, in the shared record; 0
// when the C library cannot convert it.
c_int fields_of(c_addr slot, converter convert) {
  time_t t = stored_time_read(slot.p);
  struct tm fields;
  if (!convert(&t, &fields)) return c_int{0};
  tm_record_write(shared_fields, fields);
  return c_address(shared_fields);
}

c_int gmtime_call(c_addr slot) { return fields_of(slot, gmtime_r); }

c_int localtime_call(c_addr slot) {
  tzset();
  return fields_of(slot, localtime_r);
}

// The fields rewritten in range; on failure (-1) the C library leaves them
// as they were, so writing them back changes nothing.
c_int mktime_call(c_addr record) {
  struct tm fields = tm_record_read(record.p);
  time_t t = std::mktime(&fields);
  tm_record_write(record.p, fields);
  return c_int{t};
}

const char weekday_names[][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char month_names[][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// The C standard's text form of the fields in the shared buffer.  Fields
// whose weekday or month has no name, or whose text would not fit the 26
// bytes (a year of five digits, fields far out of range), are refused:
// 0 with errno EINVAL, and the buffer is not touched.
c_int text_of(const struct tm& f) {
  if (f.tm_wday < 0 || f.tm_wday > 6 || f.tm_mon < 0 || f.tm_mon > 11) {
    errno = EINVAL;
    return c_int{0};
  }
  char text[96];
  int n = std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %" PRId64 "\n", weekday_names[f.tm_wday],
                        month_names[f.tm_mon], f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                        static_cast<int64_t>(f.tm_year) + 1900);
  if (n < 0 || static_cast<size_t>(n) >= text_size) {
    errno = EINVAL;
    return c_int{0};
  }
  std::memcpy(shared_text, text, static_cast<size_t>(n) + 1);
  return c_address(shared_text);
}

c_int asctime_call(c_addr record) { return text_of(tm_record_read(record.p)); }

c_int ctime_call(c_addr slot) {
  tzset();
  time_t t = stored_time_read(slot.p);
  struct tm fields;
  if (!localtime_r(&t, &fields)) return c_int{0};
  return text_of(fields);
}

// The record carries no zone offset.  %z gives the local zone's (TZ)
// offset east of UTC at the time that the fields name, as mktime reads them
// (the summer-time flag chooses in an hour that a change repeats): the
// fields read as UTC less that time.  mktime's conversions rename the zone
// in tzname, where %Z reads the name for the record's flag: the names are
// put back.  Fields that mktime cannot place in time keep the zone's
// standard offset, an hour more in summer time.
constexpr long daylight_bias = 3600;

long record_offset(const struct tm& fields) {
  errno_kept kept;
  char* names[2] = {tzname[0], tzname[1]};
  struct tm as_utc = fields, as_local = fields;
  errno = 0;
  time_t utc = timegm(&as_utc);
  time_t local = std::mktime(&as_local);
  tzname[0] = names[0];
  tzname[1] = names[1];
  if ((utc == -1 || local == -1) && errno != 0) return -timezone + (fields.tm_isdst > 0 ? daylight_bias : 0);
  return static_cast<long>(utc - local);
}

c_uint strftime_call(c_addr buffer, c_int size, c_text format, c_addr record) {
  struct tm fields = tm_record_read(record.p);
  tzset();
  fields.tm_gmtoff = record_offset(fields);
  return c_uint{std::strftime(static_cast<char*>(buffer.p), static_cast<size_t>(size.v), format.p, &fields)};
}

c_int time_t_call() { return c_int{static_cast<int64_t>(stored_time_size)}; }

}  // namespace

const builtin_row time_rows[] = {
    c_row<time_call>("time"),
    c_row<difftime_call>("difftime"),
    c_row<gmtime_call>("gmtime"),
    c_row<localtime_call>("localtime"),
    c_row<mktime_call>("mktime"),
    c_row<asctime_call>("asctime"),
    c_row<ctime_call>("ctime"),
    c_row<strftime_call>("strftime"),
    c_row<time_t_call>("time_t"),
    {nullptr, 0, nullptr},
};
