// Time: the 36-byte calendar record and the 8-byte stored time copied in
// and out, the clock, the shared result record and text buffer, text that
// never passes its buffer, and local time by TZ.
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "builtins/clib/tm_record.h"
#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

// A buffer with guard bytes on both sides of n bytes at an odd address.
struct guarded {
  std::vector<unsigned char> bytes;
  size_t n;
  explicit guarded(size_t size) : bytes(size + 17, 0xAA), n(size) {}
  unsigned char* at() { return bytes.data() + 9; }
  bool guards_kept(size_t written) const {
    for (size_t i = 0; i < bytes.size(); ++i)
      if ((i < 9 || i >= 9 + written) && bytes[i] != 0xAA) return false;
    return true;
  }
};

std::vector<int32_t> fields_at(const void* record) {
  std::vector<int32_t> f(9);
  std::memcpy(f.data(), record, tm_record_size);
  return f;
}

void put_fields(void* record, const std::vector<int32_t>& f) { std::memcpy(record, f.data(), tm_record_size); }

TEST(TmRecord, NineFieldsInAndOutAndNothingBeyond) {
  guarded g(tm_record_size);
  const std::vector<int32_t> f = {-1, 59, 23, 31, 11, INT_MAX, 6, 365, INT_MIN};
  put_fields(g.at(), f);
  struct tm t = tm_record_read(g.at());
  EXPECT_EQ(t.tm_sec, -1);
  EXPECT_EQ(t.tm_min, 59);
  EXPECT_EQ(t.tm_hour, 23);
  EXPECT_EQ(t.tm_mday, 31);
  EXPECT_EQ(t.tm_mon, 11);
  EXPECT_EQ(t.tm_year, INT_MAX);
  EXPECT_EQ(t.tm_wday, 6);
  EXPECT_EQ(t.tm_yday, 365);
  EXPECT_EQ(t.tm_isdst, INT_MIN);
  EXPECT_EQ(t.tm_gmtoff, 0);
  EXPECT_EQ(t.tm_zone, nullptr);
  put_fields(g.at(), std::vector<int32_t>(9, 0));
  t.tm_gmtoff = 3600;
  tm_record_write(g.at(), t);
  EXPECT_EQ(fields_at(g.at()), f);
  EXPECT_TRUE(g.guards_kept(tm_record_size));
}

TEST(TmRecord, StoredTimesAreEightBytes) {
  guarded g(stored_time_size);
  stored_time_write(g.at(), -2);
  EXPECT_EQ(stored_time_read(g.at()), -2);
  EXPECT_EQ(g.at()[0], 0xFE);
  EXPECT_EQ(g.at()[7], 0xFF);
  EXPECT_TRUE(g.guards_kept(stored_time_size));
}

// A record's fields in a zone and the text they must give, whatever was
// converted before: the earlier conversions are of times near `around`.
struct record_case {
  const char* zone;
  std::vector<int32_t> fields;
  time_t around;
  const char* want;
};

// Built-ins run with TZ set for the test and put back afterwards.
class Time : public ClibTest {
 protected:
  void SetUp() override {
    ClibTest::SetUp();
    const char* tz = std::getenv("TZ");
    had_tz_ = tz != nullptr;
    if (tz) old_tz_ = tz;
    zone("UTC0");
  }
  void TearDown() override {
    if (had_tz_)
      setenv("TZ", old_tz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    ClibTest::TearDown();
  }
  void zone(const char* tz) { setenv("TZ", tz, 1); }

  // The address of a stored time.
  value stored(int64_t t) {
    stored_time_write(slot_, t);
    return address(slot_);
  }

  // For each case whose zone file exists, every quarter of an hour from two
  // hours before `around` to two hours after: converts that time (localtime,
  // strftime with `earlier_format`, mktime), which leaves the C library's
  // zone names and mktime's start where that time puts them, writes the
  // case's fields into a record and calls check(case, buffer, record) with a
  // buffer of 32 bytes.  The number of cases tried.
  template <size_t n, class Check>
  int each_after_conversions(const record_case (&cases)[n], const char* earlier_format, Check check) {
    guarded record(tm_record_size);
    guarded g(32);
    value buffer = address(g.at());
    int tried = 0;
    for (const record_case& c : cases) {
      if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + c.zone)) continue;
      ++tried;
      zone(c.zone);
      for (time_t before = c.around - 7200; before <= c.around + 7200; before += 900) {
        SCOPED_TRACE(std::string(c.zone) + " after the fields of " + std::to_string(before));
        value earlier = call("localtime", stored(before));
        call("strftime", buffer, num(32), post(earlier_format), earlier);
        call("mktime", earlier);
        put_fields(record.at(), c.fields);
        check(c, buffer, record.at());
      }
    }
    return tried;
  }

  unsigned char slot_[8];
  bool had_tz_ = false;
  std::string old_tz_;
};

TEST_F(Time, TheClock) {
  int64_t before = std::time(nullptr);
  int64_t now = integer(call("time", num(0)));
  guarded g(8);
  int64_t stored_now = integer(call("time", address(g.at())));
  int64_t after = std::time(nullptr);
  // The clock's readings in the order they were taken.
  EXPECT_LE(before, now);
  EXPECT_LE(now, stored_now);
  EXPECT_LE(stored_now, after);
  EXPECT_EQ(stored_time_read(g.at()), stored_now);
  EXPECT_TRUE(g.guards_kept(8));
  EXPECT_TRUE(is_z(call("time", real(0))));
  EXPECT_TRUE(is_z(call("time", post("slot"))));
  EXPECT_EQ(integer(call("time_t")), 8);
}

TEST_F(Time, DifftimeIsTheFirstLessTheSecond) {
  EXPECT_EQ(show(call("difftime", num(10), num(3))), "r7");
  EXPECT_EQ(show(call("difftime", num(3), num(10))), "r-7");
  EXPECT_TRUE(is_z(call("difftime", real(10), num(3))));
  EXPECT_TRUE(is_z(call("difftime", num(10), real(3))));
}

TEST_F(Time, GmtimeAndLocaltimeShareOneRecord) {
  value first = call("gmtime", stored(0));
  const std::vector<int32_t> epoch = {0, 0, 0, 1, 0, 70, 4, 0, 0};
  EXPECT_EQ(fields_at(pointer(first)), epoch);
  value second = call("gmtime", stored(86400 * 366 + 3661));
  EXPECT_EQ(integer(second), integer(first));
  const std::vector<int32_t> later = {1, 1, 1, 2, 0, 71, 6, 1, 0};
  EXPECT_EQ(fields_at(pointer(first)), later);
  zone("EST5EDT");
  value local = call("localtime", stored(0));
  EXPECT_EQ(integer(local), integer(first));
  const std::vector<int32_t> new_york = {0, 0, 19, 31, 11, 69, 3, 364, 0};
  EXPECT_EQ(fields_at(pointer(first)), new_york);
  zone("UTC0");
  EXPECT_EQ(fields_at(pointer(call("localtime", stored(0)))), epoch);
}

TEST_F(Time, TimesThatDoNotConvertGiveZero) {
  std::vector<int32_t> before = fields_at(pointer(call("gmtime", stored(0))));
  for (int64_t t : {INT64_MAX, INT64_MIN}) {
    EXPECT_EQ(integer(call("gmtime", stored(t))), 0) << t;
    EXPECT_EQ(integer(call("localtime", stored(t))), 0) << t;
    EXPECT_EQ(integer(call("ctime", stored(t))), 0) << t;
  }
  EXPECT_EQ(fields_at(pointer(call("gmtime", stored(0)))), before);
  for (const char* name : {"gmtime", "localtime", "ctime", "asctime", "mktime"}) {
    EXPECT_TRUE(is_z(call(name, num(0)))) << name;
    EXPECT_TRUE(is_z(call(name, post("12345678")))) << name;
  }
}

TEST_F(Time, AsctimeAndCtimeShareOneText) {
  value text = call("asctime", call("gmtime", stored(0)));
  EXPECT_STREQ(pointer(text), "Thu Jan  1 00:00:00 1970\n");
  zone("EST5");
  value local = call("ctime", stored(0));
  EXPECT_EQ(integer(local), integer(text));
  EXPECT_STREQ(pointer(text), "Wed Dec 31 19:00:00 1969\n");
  // The largest year whose text fits.
  guarded g(tm_record_size);
  put_fields(g.at(), {59, 59, 23, 31, 11, 9999 - 1900, 5, 364, 0});
  EXPECT_STREQ(pointer(call("asctime", address(g.at()))), "Fri Dec 31 23:59:59 9999\n");
}

TEST_F(Time, TextThatWouldNotFitTwentySixBytesIsRefused) {
  value text = call("asctime", call("gmtime", stored(0)));
  const std::vector<int32_t> refused[] = {
      {0, 0, 0, 1, 0, 10000 - 1900, 6, 0, 0},  // a five-digit year
      {0, 0, 0, 1, 0, INT_MAX, 0, 0, 0},       // a year past the int range
      {0, 0, 0, 1, 0, -1901 - 1900, 0, 0, 0},  // a five-character year
      {0, 0, 0, 1000, 0, 70, 4, 0, 0},         // a four-digit day
      {0, 0, -10, 1, 0, 70, 4, 0, 0},          // a three-character hour
      {0, 0, 0, 1, 12, 70, 4, 0, 0},           // a month without a name
      {0, 0, 0, 1, 0, 70, -1, 0, 0},           // a weekday without a name
  };
  guarded g(tm_record_size);
  for (const std::vector<int32_t>& f : refused) {
    put_fields(g.at(), f);
    errno = 0;
    EXPECT_EQ(integer(call("asctime", address(g.at()))), 0) << f[5];
    EXPECT_EQ(integer(call("errno")), 22);
    EXPECT_STREQ(pointer(text), "Thu Jan  1 00:00:00 1970\n");
  }
  EXPECT_TRUE(g.guards_kept(tm_record_size));
}

TEST_F(Time, MktimeBringsFieldsIntoRange) {
  guarded g(tm_record_size);
  put_fields(g.at(), {0, 0, 0, 1, 12, 100, 0, 0, 0});
  EXPECT_EQ(integer(call("mktime", address(g.at()))), 978307200);
  const std::vector<int32_t> january = {0, 0, 0, 1, 0, 101, 1, 0, 0};
  EXPECT_EQ(fields_at(g.at()), january);
  put_fields(g.at(), {-1, 0, 0, 1, 0, 70, 0, 0, 0});
  EXPECT_EQ(integer(call("mktime", address(g.at()))), -1);
  zone("EST5");
  put_fields(g.at(), {0, 0, 19, 31, 11, 69, 0, 0, 0});
  EXPECT_EQ(integer(call("mktime", address(g.at()))), 0);
  const std::vector<int32_t> far = {0, 0, 0, 1, INT_MAX, INT_MAX, 0, 0, 0};
  put_fields(g.at(), far);
  EXPECT_EQ(integer(call("mktime", address(g.at()))), -1);
  EXPECT_EQ(fields_at(g.at()), far);
  EXPECT_TRUE(g.guards_kept(tm_record_size));
}

TEST_F(Time, StrftimeNeverWritesPastItsSize) {
  value fields = call("gmtime", stored(86400 * 366 + 3661));
  guarded g(32);
  value buffer = address(g.at());
  EXPECT_EQ(integer(call("strftime", buffer, num(32), post("%Y-%m-%d %H:%M:%S"), fields)), 19);
  EXPECT_STREQ(reinterpret_cast<char*>(g.at()), "1971-01-02 01:01:01");
  // The format as an address, and as bracket data passing its brackets.
  EXPECT_EQ(integer(call("strftime", buffer, num(32), address("%A %j"), fields)), 12);
  EXPECT_STREQ(reinterpret_cast<char*>(g.at()), "Saturday 002");
  EXPECT_EQ(integer(call("strftime", buffer, num(32), term("[%y]"), fields)), 4);
  EXPECT_STREQ(reinterpret_cast<char*>(g.at()), "[71]");
  for (int64_t size : {0, 1, 12}) {
    guarded small(32);
    EXPECT_EQ(integer(call("strftime", address(small.at()), num(size), post("%A %j"), fields)), 0) << size;
    EXPECT_TRUE(small.guards_kept(static_cast<size_t>(size))) << size;
  }
  EXPECT_EQ(integer(call("strftime", buffer, num(13), post("%A %j"), fields)), 12);
  EXPECT_TRUE(g.guards_kept(32));
  EXPECT_TRUE(is_z(call("strftime", buffer, num(32), real(1), fields)));
  EXPECT_TRUE(is_z(call("strftime", post("buffer"), num(32), post("%Y"), fields)));
  EXPECT_TRUE(is_z(call("strftime", buffer, num(32), num(0), fields)));
}

TEST_F(Time, StrftimeNamesTheLocalZone) {
  guarded record(tm_record_size);
  guarded g(32);
  zone("EST5EDT");
  struct zone_case {
    int32_t dst;
    const char* text;
  };
  for (zone_case c : {zone_case{0, "EST -0500"}, {1, "EDT -0400"}, {-1, " "}}) {
    put_fields(record.at(), {0, 0, 12, 1, 6, 100, 6, 182, c.dst});
    call("strftime", address(g.at()), num(32), post("%Z %z"), address(record.at()));
    EXPECT_STREQ(reinterpret_cast<char*>(g.at()), c.text) << c.dst;
  }
  zone("UTC0");
  put_fields(record.at(), {0, 0, 12, 1, 6, 100, 6, 182, 0});
  call("strftime", address(g.at()), num(32), post("%Z %z"), address(record.at()));
  EXPECT_STREQ(reinterpret_cast<char*>(g.at()), "UTC +0000");
}

// %z and %s of the same fields are the same text whatever was converted
// before (mktime starts from the offset of its last result).  In an hour
// that a change repeats, the time is the earlier of those whose fields and
// summer-time flag are the record's; fields that no time has (a skipped
// hour, a flag that the date contradicts) are read as mktime reads them,
// and fields that cannot be placed in time take the standard offset, all
// the same each time.
TEST_F(Time, StrftimeOfTheSameFieldsIsTheSameWhateverCameBefore) {
  const record_case cases[] = {
      // 2014-10-26 01:00 came twice, +0400 then +0300, both standard time.
      {"Europe/Moscow", {0, 0, 1, 26, 9, 114, 0, 298, 0}, 1414274400, "+0400 1414270800"},
      // 2023-11-05 01:30 came twice, in summer time and then not.
      {"America/New_York", {0, 30, 1, 5, 10, 123, 0, 308, 1}, 1699165800, "-0400 1699162200"},
      {"America/New_York", {0, 30, 1, 5, 10, 123, 0, 308, 0}, 1699165800, "-0500 1699165800"},
      // 2023-03-12 02:30 never came.
      {"America/New_York", {0, 30, 2, 12, 2, 123, 0, 70, 0}, 1678604400, "-0500 1678606200"},
      {"America/New_York", {0, 30, 2, 12, 2, 123, 0, 70, 1}, 1678604400, "-0400 1678602600"},
      // July is summer time: the flag chooses the offset, not the date.
      {"America/New_York", {0, 0, 12, 1, 6, 123, 6, 181, 0}, 1688227200, "-0500 1688230800"},
      // 1985-12-31 23:30 came twice, +0100 then +0000, neither in summer
      // time: the flag contradicts the date, and mktime's reading must not
      // depend on which of the two it meets first.
      {"Africa/Casablanca", {0, 30, 23, 31, 11, 85, 2, 364, 1}, 504919800, "+0200 504912600"},
      // Fields that cannot be placed in time (the months carry the year
      // past the int range): the standard offset, an hour more in summer
      // time, and mktime's -1.
      {"America/New_York", {0, 0, 0, 1, INT_MAX, INT_MAX, 0, 0, 0}, 0, "-0500 -1"},
      {"America/New_York", {0, 0, 0, 1, INT_MAX, INT_MAX, 0, 0, 1}, 0, "-0400 -1"},
  };
  int tried = each_after_conversions(cases, "%z %s", [](const record_case& c, const value& buffer, void* record) {
    EXPECT_EQ(integer(call("strftime", buffer, num(32), post("%z %s"), address(record))),
              static_cast<int64_t>(std::strlen(c.want)));
    EXPECT_STREQ(pointer(buffer), c.want) << "isdst " << c.fields[8];
    // The conversions that find the offset leave errno as it was (%s,
    // past time_t, sets it as the C library's strftime does).
    errno = EDOM;
    call("strftime", buffer, num(32), post("%z"), address(record));
    EXPECT_EQ(errno, EDOM);
  });
  if (tried == 0) GTEST_SKIP() << "no zone files in /usr/share/zoneinfo";
}

// %Z is the zone's name at the time that the fields name, the time whose
// offset %z gives: converting other times before renames the zone in
// tzname, and the name must not follow.  Where two times with one flag
// have the fields, the earlier one's; every positive flag is summer time.
// Fields that no time has take the name of the flag's kind at mktime's
// reading, and fields that cannot be placed in time the zone's present
// name for it.
TEST_F(Time, StrftimeNamesTheZoneAtTheFieldsTimeWhateverCameBefore) {
  const record_case cases[] = {
      // Eastern Peace Time began at 1945-08-14 19:00; 2024 is daylight time.
      {"America/New_York", {0, 0, 19, 14, 7, 45, 2, 225, 1}, 1719835200, "-0400 EPT"},
      // Double summer time; 1941-08-10 02:30 came twice, both in summer time.
      {"Europe/London", {0, 0, 12, 8, 4, 45, 2, 127, 1}, -748476000, "+0200 BDST"},
      {"Europe/London", {0, 30, 2, 10, 7, 41, 0, 221, 1}, -896050800, "+0200 BDST"},
      // Summer time in 1916, and the negative rule of today's: summer is
      // standard time.
      {"Europe/Dublin", {0, 0, 12, 21, 4, 16, 0, 141, 1}, 1700000000, "+0034 IST"},
      {"Europe/Dublin", {0, 0, 12, 1, 6, 123, 6, 181, 0}, -1691962479, "+0100 IST"},
      {"Europe/Moscow", {0, 0, 5, 1, 6, 19, 2, 181, 1}, -1618716679, "+0400 MSD"},
      {"Europe/Moscow", {0, 0, 1, 26, 9, 114, 0, 298, 0}, 686102400, "+0400 MSK"},
      {"Asia/Tehran", {0, 0, 12, 25, 2, 78, 6, 83, 1}, 1700000000, "+0500 +05"},
      {"America/Caracas", {0, 0, 12, 11, 1, 12, 0, 41, 0}, 1462086000, "-0427 CMT"},
      // A flag above 1 is summer time, as 1 is.
      {"America/New_York", {0, 0, 12, 1, 6, 120, 3, 182, 5}, 1593619200, "-0400 EDT"},
      {"Europe/London", {0, 0, 12, 8, 4, 45, 2, 127, 7}, -748476000, "+0200 BDST"},
      // 2023-03-12 02:30 never came; a July record with the flag 0.
      {"America/New_York", {0, 30, 2, 12, 2, 123, 0, 70, 1}, -769395600, "-0400 EDT"},
      {"America/New_York", {0, 0, 12, 1, 6, 123, 6, 181, 0}, -769395600, "-0500 EST"},
      // Fields that cannot be placed in time.
      {"America/New_York", {0, 0, 0, 1, INT_MAX, INT_MAX, 0, 0, 1}, -769395600, "-0400 EDT"},
  };
  int tried = each_after_conversions(cases, "%Z", [](const record_case& c, const value& buffer, void* record) {
    call("strftime", buffer, num(32), post("%z %Z"), address(record));
    EXPECT_STREQ(pointer(buffer), c.want) << "isdst " << c.fields[8];
    // The name alone, without %z or %s in the format.
    call("strftime", buffer, num(32), post("%Z"), address(record));
    EXPECT_STREQ(pointer(buffer), std::strchr(c.want, ' ') + 1);
  });
  if (tried == 0) GTEST_SKIP() << "no zone files in /usr/share/zoneinfo";
}

}  // namespace
