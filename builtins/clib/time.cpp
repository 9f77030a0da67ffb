// Time: the clock, calendar conversions and formatting.  Times are plain
// integers; stored times, calendar records and text buffers travel as
// addresses, in the layouts of builtins/clib/tm_record.h.  Local time
// follows TZ.
//
// gmtime and localtime fill one shared calendar record, asctime and ctime
// one shared 26-byte text buffer: each call overwrites what the other of
// its pair returned.  Neither belongs to the program, which reads them and
// never frees them.
#include <algorithm>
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

// The record carries no zone.  %z and %Z give the local zone's (TZ)
// offset east of UTC and its name at the time that the fields name.  In an
// hour that a change repeats, two times have the fields; the summer-time
// flag chooses when the two differ in it (and the flag is not negative),
// and otherwise the earlier time, whose offset and name are the ones
// before the change.  Any positive flag is summer time.  The same fields
// give the same text whatever was converted before.
//
// The times with the fields are found from the fields read as UTC (L): a
// time with offset o has them exactly when it is L - o and its offset is
// o.  Offsets lie within 16 hours of UTC (the widest are local mean times
// of the 19th century), so such a time lies within 16 hours of L, and an
// offset in effect there for 6 hours or more is in effect at one of the
// times 6 hours apart from 18 hours before L to 18 hours after: those
// times' offsets are the candidates.
constexpr time_t probe_step = 6 * 3600;
constexpr int probe_reach = 3;
constexpr int probe_count = 2 * probe_reach + 1;

// The zone at a time: its offset east of UTC and its name, which the C
// library keeps for as long as the process runs.
struct zone_at {
  long offset;
  const char* name;
};

// The fields down to the second.  A time L - o with offset o has L's,
// except in a zone that counts leap seconds: no time is found there, and
// mktime reads the fields.
bool same_fields(const struct tm& a, const struct tm& b) {
  return a.tm_year == b.tm_year && a.tm_mon == b.tm_mon && a.tm_mday == b.tm_mday && a.tm_hour == b.tm_hour &&
         a.tm_min == b.tm_min && a.tm_sec == b.tm_sec;
}

bool flag_agrees(int wanted, int found) { return wanted < 0 || (wanted > 0) == (found > 0); }

// The offset and name of the earliest time whose local fields are
// `normal` (the fields as timegm brought them into range, read as UTC:
// `utc`) and whose flag agrees with `isdst`; false when no time has them.
bool earliest_zone(const struct tm& normal, int isdst, time_t utc, zone_at& zone) {
  long seen[probe_count];
  int n = 0;
  for (int j = -probe_reach; j <= probe_reach; ++j) {
    time_t t = utc + j * probe_step;
    struct tm f;
    if (localtime_r(&t, &f) && std::find(seen, seen + n, f.tm_gmtoff) == seen + n) seen[n++] = f.tm_gmtoff;
  }
  bool found = false;
  for (int i = 0; i < n; ++i) {
    time_t t = utc - seen[i];
    struct tm f;
    if (!localtime_r(&t, &f) || f.tm_gmtoff != seen[i] || !same_fields(f, normal) || !flag_agrees(isdst, f.tm_isdst))
      continue;
    // The larger offset is the earlier time.
    if (!found || seen[i] > zone.offset) zone = {seen[i], f.tm_zone};
    found = true;
  }
  return found;
}

// The zone's name for the flag's kind, standard or summer time, at time t:
// converting t leaves in tzname the name in use then for t's own kind and
// the next one for the other.  Only for fields that no time has, where the
// flag and the time disagree.
const char* kind_name_at(time_t t, int isdst) {
  struct tm f;
  localtime_r(&t, &f);
  return tzname[isdst > 0];
}

// A time some 35 million years ahead, past every change that the zone's
// data lists: there the zone's present rule holds, the one that gives
// `timezone`.
constexpr time_t far_ahead = time_t{1} << 50;

// glibc's mktime starts from the offset of its last result, and where no
// time has the fields, or two have them, that start decides.  It is made
// the same each time by first converting the fields of a fixed time two
// days before the fields, which leaves that time's offset as the start.  A
// time whose fields mktime reads as another (a repeated hour) would leave
// a start of its own: a day earlier is tried then.
void steady_mktime(time_t utc) {
  time_t start = utc - 2 * 86400;
  for (int k = 0; k < 4; ++k, start -= 86400) {
    struct tm f;
    if (!localtime_r(&start, &f) || std::mktime(&f) == start) break;
  }
}

// Fields that no time has (an hour that a change skips, a flag that the
// date contradicts) take mktime's reading: a contradicting flag chooses
// the offset, not the date, and the name is the one of the flag's kind at
// the time read.  False when mktime cannot place the fields.
bool mktime_zone(const struct tm& fields, time_t utc, zone_at& zone) {
  steady_mktime(utc);
  struct tm as_local = fields;
  errno = 0;
  time_t local = std::mktime(&as_local);
  if (local == -1 && errno != 0) return false;
  zone = {static_cast<long>(utc - local), kind_name_at(local, fields.tm_isdst)};
  return true;
}

// The conversions rename the zone in tzname: the names are put back.
// Fields that cannot be placed in time keep the zone's standard offset, an
// hour more in summer time, and its present name for the flag's kind.
// glibc's %s is mktime's reading of the fields, made inside strftime: for
// a format that may hold it, mktime is left with the fixed start, so that
// %s too is the same for the same fields (the time that %z names, unless
// the offset changed in the two days before).
constexpr long daylight_bias = 3600;

zone_at record_zone(const struct tm& fields, bool seconds) {
  errno_kept kept;
  char* names[2] = {tzname[0], tzname[1]};
  zone_at zone{};
  struct tm normal = fields;
  errno = 0;
  time_t utc = timegm(&normal);
  bool in_range = utc != -1 || errno == 0;
  if (!in_range || !(earliest_zone(normal, fields.tm_isdst, utc, zone) || mktime_zone(fields, utc, zone)))
    zone = {-timezone + (fields.tm_isdst > 0 ? daylight_bias : 0), kind_name_at(far_ahead, fields.tm_isdst)};
  if (in_range && seconds) steady_mktime(utc);
  tzname[0] = names[0];
  tzname[1] = names[1];
  return zone;
}

// Only %z and %Z read the zone and only %s calls mktime (the C locale's
// %c, %x and %X hold none of them): a format without a 'z', a 'Z' or an
// 's' anywhere is spared the conversions.  glibc's %Z prints the record's
// name where it has one; a flag of -1 keeps none, and %Z is empty.
c_uint strftime_call(c_addr buffer, c_int size, c_text format, c_addr record) {
  struct tm fields = tm_record_read(record.p);
  tzset();
  if (const char* first = std::strpbrk(format.p, "szZ")) {
    bool seconds = std::strchr(first, 's') != nullptr;
    zone_at zone = record_zone(fields, seconds);
    fields.tm_gmtoff = zone.offset;
    if (fields.tm_isdst >= 0) fields.tm_zone = zone.name;
  }
  return c_uint{std::strftime(static_cast<char*>(buffer.p), static_cast<size_t>(size.v), format.p, &fields)};
}

c_int time_t_call() { return c_int{static_cast<int64_t>(stored_time_size)}; }

}  // namespace

const builtin_row time_rows[] = {
    writes_by_address(c_row<time_call>("time")),
    c_row<difftime_call>("difftime"),
    c_row<gmtime_call>("gmtime"),
    c_row<localtime_call>("localtime"),
    writes_by_address(c_row<mktime_call>("mktime")),
    c_row<asctime_call>("asctime"),
    c_row<ctime_call>("ctime"),
    writes_by_address(c_row<strftime_call>("strftime")),
    c_row<time_t_call>("time_t"),
    {nullptr, 0, nullptr},
};
