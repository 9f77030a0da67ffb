// What vorn meets around it when it starts: closed standard descriptors, a
// SIGCHLD that its parent ignores, the time zone in TZ; and what it leaves
// to the commands it runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "tests/e2e/vorn_process.h"

namespace {

using namespace e2e;

scratch_dir& scratch() {
  static scratch_dir dir;
  return dir;
}

// The real-time signal that vorn's timer sends to end a waiting call (the
// kick).
const int kick = SIGRTMAX - 1;

// The signals of `signals` that the status of a process shows in a mask
// ("SigIgn: 0000000000002006"), in the order given.
std::vector<int> in_mask(const std::string& status, const std::string& field, const std::vector<int>& signals) {
  size_t at = status.find(field + ":");
  if (at == std::string::npos) return {};
  unsigned long long mask = std::strtoull(status.c_str() + at + field.size() + 1, nullptr, 16);
  std::vector<int> found;
  for (int sig : signals)
    if (mask >> (sig - 1) & 1) found.push_back(sig);
  return found;
}

// ---- vorn's own lines never land in a file of the program's ------------------------

// How the program comes to open a file on descriptor 2: vorn starts with
// it closed, or the program closes stderr first.
struct losing_stderr {
  const char* name;
  std::vector<int> closed;
  const char* prefix;
};

// How the run ends with a line of vorn's own: an error banner, an
// assertion, a memory fault, running out of memory, an interrupt (its
// newline, and the banner of a shut that does not give I).
struct ending {
  const char* name;
  const char* main_end;  // the main expression's last step
  int status;
  bool interrupt;
  uint64_t address_space;
  bool sanitizer_reports;  // the sanitizer build writes its own report
};

const ending endings[] = {
    {"banner", "cape[oops]", 128, false, 0, false},
    {"assertion", "assert H", 128 + SIGABRT, false, 0, false},
    {"memory fault", "puts 70368744177664", 128, false, 0, true},
    {"out of memory", "rank (cape[a]*500000000)", 128, false, 300u << 20, true},
    {"interrupt", "go 1", 1, true, 0, false},
};

// The program writes its line into its file and flushes it, then ends as
// the case says; the file holds that line alone afterwards.  Where the
// program closed stderr itself, vorn's lines are dropped: standard error
// stays empty.
TEST(OwnLines, NeverLandInAFileThatTookDescriptor2) {
  const losing_stderr ways[] = {
      {"started without descriptor 2", {2}, ""},
      {"the program closed stderr", {}, "x{fclose stderr}"},
  };
  for (const losing_stderr& way : ways) {
    for (const ending& e : endings) {
#ifdef VORN_SANITIZE
      if (e.sanitizer_reports) continue;
#endif
      SCOPED_TRACE(std::string(way.name) + ", " + e.name);
      std::string file = scratch().path() + "/mine.txt";
      std::string program = std::string("K(") + way.prefix + "f{fopen cape[" + file +
                            "] cape[w]}x{fwrite cape[mine[p]] 1 5 f}x{fflush f}" + e.main_end +
                            "),go\\n\\go n,shut\\K";
      run_options o;
      o.closed = way.closed;
      o.address_space = e.address_space;
      if (e.interrupt)
        o.interrupt_when = [&](pid_t pid, const run_result&) {
          return catches_sigint(pid) && read_file(file) == "mine\n";
        };
      on_both_machines(o, [&](const run_options& m) {
        std::remove(file.c_str());
        run_result r = run_vorn({scratch().write("mine.vorn", program)}, m);
        EXPECT_EQ(r.status, e.status);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(file), "mine\n");
      });
    }
  }
}

// vorn's own lines where they cannot be written: standard error (or, for
// the unreadable program file's "Error.", standard output) on a full
// device, or a pipe whose reader has gone.  The line is dropped, the last
// lines of a memory fault and of running out of memory too: the run ends
// as the docs say, and `shut` runs after an interrupt (it writes its
// file).
TEST(OwnLines, ALineThatCannotBeWrittenIsDropped) {
  struct where {
    const char* name;
    int fd;
    bool full;  // on /dev/full, else a pipe whose reader has gone
  };
  const where places[] = {{"standard error full", 2, true},
                          {"standard error without reader", 2, false},
                          {"standard output full", 1, true},
                          {"standard output without reader", 1, false}};
  std::string shut_file = scratch().path() + "/shut.txt";
  struct ending {
    const char* name;
    std::vector<std::string> args;  // none: no program file
    int status;
    bool interrupt;
    uint64_t address_space = 0;
  };
  std::vector<ending> endings = {
      {"usage", {}, 1, false},
      {"unreadable file", {scratch().path() + "/missing.vorn"}, 128, false},
      {"banner", {scratch().write("oops.vorn", "K(cape[oops])")}, 128, false},
      {"interrupt",
       {scratch().write("loop.vorn",
                        "K(go 1),go\\n\\go n,shut\\x{fclose (fopen cape[" + shut_file + "] cape[w])}I")},
       1,
       true},
  };
#ifndef VORN_SANITIZE  // the sanitizer build writes its own reports
  endings.push_back({"memory fault", {scratch().write("fault.vorn", "K(puts 70368744177664)")}, 128, false});
  endings.push_back(
      {"out of memory", {scratch().write("memory.vorn", "K(rank (cape[a]*500000000))")}, 128, false, 300u << 20});
#endif
  for (const where& w : places) {
    for (const ending& e : endings) {
      SCOPED_TRACE(std::string(w.name) + ", " + e.name);
      run_options o;
      o.address_space = e.address_space;
      if (w.full) o.opened = {{w.fd, "/dev/full"}};
      else (w.fd == 2 ? o.err : o.out) = output_end::closed;
      if (e.interrupt) o.interrupt_when = [](pid_t pid, const run_result&) { return catches_sigint(pid); };
      on_both_machines(o, [&](const run_options& m) {
        std::remove(shut_file.c_str());
        run_result r = run_vorn(e.args, m);
        EXPECT_EQ(r.status, e.status);
        bool shut_ran = false;
        read_file(shut_file, &shut_ran);
        EXPECT_EQ(shut_ran, e.interrupt);
      });
    }
  }
}

// vorn's copy of the error stream is its own: a command that `system` runs
// has descriptor 2 and no other descriptor on the same stream.
TEST(OwnLines, CommandsDoNotInheritVornsCopyOfTheErrorStream) {
  const char* command =
      "t=$(readlink /proc/$$/fd/2); "
      "for f in /proc/$$/fd/*; do test \"$(readlink $f)\" = \"$t\" && echo ${f##*/}; done; true";
  run_result r = run_vorn({scratch().write("fds.vorn", std::string("K(system cape[") + command + "])")});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "2\n");
}

// ---- what the program finds as it starts ------------------------------------------

// errno is 0 when the program starts, as in C, also when vorn had to open
// a closed standard descriptor on /dev/null first.
TEST(Start, ErrnoIsZeroWhenTheProgramStarts) {
  std::string program = scratch().write("errno.vorn", "K(errno)");
  const std::vector<int> closed[] = {{}, {0}, {1}, {2}, {0, 1, 2}};
  for (const std::vector<int>& c : closed) {
    SCOPED_TRACE("closed at start: " + ::testing::PrintToString(c));
    run_options o;
    o.closed = c;
    on_both_machines(o, [&](const run_options& m) { EXPECT_EQ(run_vorn({program}, m).status, 0); });
  }
}

// A signal that is blocked and pending when vorn starts stays blocked and
// pending, as C leaves it: SIGALRM does not end the run before the program
// has run.  A command shows vorn's own status.
TEST(Start, ASignalPendingAtStartStaysPending) {
  std::string program =
      scratch().write("pending.vorn", "K(system cape[grep -e SigBlk -e SigPnd -e ShdPnd /proc/$PPID/status])");
  for (int sig : {SIGALRM, kick, SIGUSR1}) {
    SCOPED_TRACE(sig);
    run_options o;
    o.blocked = {sig};
    o.pending = {sig};
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(in_mask(r.out, "SigBlk", {sig}), std::vector<int>{sig}) << r.out;
      // raise makes it pending for the thread (SigPnd), kill for the process
      EXPECT_FALSE(in_mask(r.out, "SigPnd", {sig}).empty() && in_mask(r.out, "ShdPnd", {sig}).empty()) << r.out;
    });
  }
}

// ---- system under an ignored SIGCHLD ---------------------------------------------

// A parent that ignores SIGCHLD (`trap '' CHLD` in a shell) passes that on;
// vorn still gets the status of the commands it runs: 3 from `exit 3`, and
// 1 for the null command, since a shell runs.
TEST(System, GetsTheStatusWhenSigchldIsIgnoredAtStart) {
  run_options o;
  o.ignored = {SIGCHLD};
  on_both_machines(o, [&](const run_options& m) {
    run_result r = run_vorn({scratch().write("chld.vorn", "K(a{system cape[exit 3]}b{system 0}(a*10+b))")}, m);
    EXPECT_EQ(r.status, 31);
    EXPECT_EQ(r.err, "");
  });
}

// ---- the signals that a command inherits --------------------------------------------


// What the shell of a command that `system` runs shows in a field of its
// status ("SigIgn", "SigBlk") of the signals watched, for each case of
// signals that vorn starts with as `start_with` sets them in the options.
// The shell's own status is read ($$): dash clears the mask of the commands
// it forks, and grep catches SIGSEGV for itself.
void expect_the_shell_shows(const std::string& field, const std::vector<int>& watched,
                            const std::vector<std::vector<int>>& cases,
                            std::vector<int> run_options::*start_with) {
  std::string program =
      scratch().write("sig" + field + ".vorn", "K(system cape[cat /proc/$$/status | grep " + field + "])");
  for (const std::vector<int>& signals : cases) {
    SCOPED_TRACE(field + " of the signals at start: " + ::testing::PrintToString(signals));
    run_options o;
    o.*start_with = signals;
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(in_mask(r.out, field, watched), signals) << r.out;
    });
  }
}

// A command that `system` runs gets SIGINT, SIGQUIT, SIGALRM and the
// signals that vorn catches for itself (memory faults, the kick) as vorn
// started with them: ignored when they were (a background job's command
// must survive the foreground's Ctrl-C, as glibc's system makes it), at
// their defaults otherwise, whatever vorn itself does with them (in the
// sanitizer build too, whose sanitizer puts its own handler in place of an
// ignored SIGSEGV or SIGBUS as it starts).
TEST(System, CommandsKeepTheSignalsIgnoredAtStart) {
  expect_the_shell_shows("SigIgn", {SIGINT, SIGQUIT, SIGALRM, SIGSEGV, SIGBUS, kick},
                         {{}, {SIGINT}, {SIGQUIT}, {SIGALRM}, {kick}, {SIGINT, SIGQUIT, SIGALRM, kick},
                          {SIGSEGV, SIGBUS}},
                         &run_options::ignored);
}

// ... and the mask: a signal blocked at start is blocked in the command,
// also the kick's, which vorn unblocks for itself, and SIGSEGV and SIGBUS,
// which vorn unblocks for its own work.  (SIGINT and SIGQUIT are unblocked
// there, as glibc's system leaves them.)
TEST(System, CommandsKeepTheSignalsBlockedAtStart) {
  expect_the_shell_shows("SigBlk", {SIGALRM, SIGUSR1, SIGSEGV, SIGBUS, kick},
                         {{}, {SIGALRM}, {kick}, {SIGALRM, SIGUSR1, kick}, {SIGSEGV}, {SIGSEGV, SIGBUS}},
                         &run_options::blocked);
}

// ---- strftime's %z in zones whose offsets do not follow one rule -----------------

// The offset and zone name that the C library gives for time t in zone tz.
std::string zone_at(const std::string& tz, time_t t) {
  std::string before = std::getenv("TZ") ? std::getenv("TZ") : "";
  bool had = std::getenv("TZ") != nullptr;
  setenv("TZ", tz.c_str(), 1);
  tzset();
  struct tm fields;
  char text[64] = "";
  if (localtime_r(&t, &fields)) strftime(text, sizeof text, "%z %Z", &fields);
  if (had)
    setenv("TZ", before.c_str(), 1);
  else
    unsetenv("TZ");
  tzset();
  return text;
}

long offset_at(const std::string& tz, time_t t) {
  std::string z = zone_at(tz, t);
  long hhmm = std::strtol(z.c_str(), nullptr, 10);
  return (hhmm / 100) * 3600 + (hhmm % 100) * 60;
}

// The first time after t, within about a year, whose offset differs from
// the second before it; 0 when there is none.
time_t next_change(const std::string& tz, time_t t) {
  long at_t = offset_at(tz, t);
  time_t hi = t;
  for (int day = 1; day <= 400; ++day) {
    hi = t + day * 86400;
    if (offset_at(tz, hi) != at_t) break;
    if (day == 400) return 0;
  }
  time_t lo = hi - 86400;
  while (hi - lo > 1) {
    time_t mid = lo + (hi - lo) / 2;
    (offset_at(tz, mid) == at_t ? lo : hi) = mid;
  }
  return hi;
}

// Runs `vorn args...` with TZ set to the zone, on both machines: it ends
// with 0 and writes `want`.
void expect_in_zone(const char* zone, const std::vector<std::string>& args, const std::string& want) {
  run_options o;
  o.environment = {std::string("TZ=") + zone};
  on_both_machines(o, [&](const run_options& m) {
    run_result r = run_vorn(args, m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, want);
  });
}

// For each zone: the time where it went wrong, half a year later, and the
// seconds around the next two changes of offset (the hour a change repeats
// included).  vorn's %z and %Z of localtime must be the C library's.
TEST(Strftime, OffsetIsTheZonesAtTheRecordsTime) {
  const std::pair<const char*, time_t> zones[] = {
      {"Europe/Dublin", 1700000000},     // winter counts as summer time, with a negative rule
      {"Australia/Lord_Howe", 1700000000},  // half-hour summer time
      {"Pacific/Apia", 0},               // its offset changed since
      {"Antarctica/Troll", 1782000000},  // two hours of summer time
      {"America/New_York", 1700000000},
      {"UTC", 1700000000},
  };
  const std::string program =
      "a\\s{malloc 8}b{malloc 64}r{each s b a}x{free s}x{free b}r,"
      "each\\s\\b\\a\\p{refk a}(p=0) 0 ((refo s (atoi p)=I) "
      "(n{strftime b 64 cape[%z %Z] (localtime s)}(puts (post b n)<0) 1 (each s b (a+8))) 2)";
  std::string path = scratch().write("zones.vorn", program);
  int tried = 0;
  for (auto [zone, t] : zones) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) continue;
    ++tried;
    SCOPED_TRACE(zone);
    std::vector<time_t> times = {t, t + 182 * 86400};
    time_t change = t;
    for (int k = 0; k < 2; ++k) {
      change = next_change(zone, change);
      if (change == 0) break;
      for (time_t d : {-1, 0, 1799}) times.push_back(change + d);
    }
    std::vector<std::string> args = {path};
    std::string want;
    for (time_t u : times) {
      args.push_back(std::to_string(u));
      want += zone_at(zone, u) + "\n";
    }
    expect_in_zone(zone, args, want);
  }
  if (tried == 0) GTEST_SKIP() << "no zone files in /usr/share/zoneinfo";
}

// ---- strftime's %Z: the zone's name at the record's time ------------------------

// Records made first and formatted later, after other times were
// converted: the name is the one of the record's own time, and a
// summer-time field above 1 is summer time, as 1 is.
TEST(Strftime, NameIsTheZonesAtTheRecordsTimeWhateverWasConvertedSince) {
  struct program_case {
    const char* name;
    const char* program;
    const char* want;
  };
  const program_case cases[] = {
      {"a record of 1945 formatted again after one of 2024",
       "K(p{rec 0769395600}x{show 1 p}q{rec 1719835200}x{show 2 p}x{show 3 q}0),\n"
       "rec\\t\\s{calloc 1 8}x{refo s t}c{calloc 1 36}x{memcpy c (localtime s) 36}c,\n"
       "show\\i\\c\\b{calloc 1 64}n{strftime b 64 cape[%Y-%m-%d %H:%M %Z %z] c}puts (cape[]+i+cape[ ]+(post b n))",
       "1 1945-08-14 19:00 EPT -0400\n2 1945-08-14 19:00 EPT -0400\n3 2024-07-01 08:00 EDT -0400\n"},
      {"a summer-time field of 1 and of 5",
       "K(s{malloc 8}c{malloc 36}b{malloc 64}x{refo s 1593619200}x{show s c b 1}x{show s c b 5}"
       "x{free s}x{free c}x{free b}0),\n"
       "show\\s\\c\\b\\d\\x{memcpy c (localtime s) 36}x{refn (c+32) d}n{strftime b 64 cape[%H:%M %z %Z] c}"
       "puts (post b n)",
       "12:00 -0400 EDT\n12:00 -0400 EDT\n"},
  };
  if (!std::filesystem::exists("/usr/share/zoneinfo/America/New_York")) GTEST_SKIP() << "no America/New_York";
  for (const program_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = scratch().write("zone_name.vorn", c.program);
    run_options o;
    // The first program leaves its blocks to the end.
    o.environment = {"TZ=America/New_York", "ASAN_OPTIONS=detect_leaks=0"};
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({path}, m);
      EXPECT_EQ(r.status, 0);
      EXPECT_EQ(r.out, c.want);
    });
  }
}

// Around historical changes, where the names of standard and summer time
// changed from one period to the next: the program makes a record of
// every time first, then formats them from the last to the first, with
// the times given in order and reversed.  vorn's %z and %Z must be what
// the C library gives for each time.
TEST(Strftime, NamesAroundHistoricalChangesFollowEachRecord) {
  const std::pair<const char*, std::vector<time_t>> zones[] = {
      // British summer time and double summer time of 1941 to 1947
      {"Europe/London",
       {-904518001, -904518000, -896052600, -777909600, -764805601, -764805600, -717030000, -706744800, 1700000000}},
      // Dublin time and Irish summer time of 1916, British summer time,
      // and today's negative rule
      {"Europe/Dublin",
       {-1691962480, -1691962479, -1680471280, -1680471279, -1664143200, -1507500000, -1490565600, 1690000000,
        1700000000}},
      // Moscow's summer times of 1918 to 1921, 1922's EET, 1991's, 2011's
      {"Europe/Moscow",
       {-1627965079, -1618716680, -1596429079, -1593817200, -1589860800, -1539493200, -1491184800, 670374000,
        686102400, 695779200, 1301180400, 1414278000}},
      {"Asia/Tehran", {227820599, 227820600, 246223800, 259617600, 271108800, 279577800, 296598600, 1700000000}},
      {"America/Caracas", {-1826739141, -1826735540, -157750200, 1197185400, 1462086000, 1700000000}},
  };
  const std::string program =
      "a\\n{count a}r{malloc (n*36)}s{malloc 8}b{malloc 64}x{make r s a}x{show r b (n-1)}"
      "x{free r}x{free s}x{free b}0,"
      "count\\a\\(refk a=0) 0 (1+(count (a+8))),"
      "make\\r\\s\\a\\p{refk a}(p=0) I (x{refo s (atoi p)}x{memcpy r (localtime s) 36}make (r+36) s (a+8)),"
      "show\\r\\b\\i\\(i<0) I (n{strftime b 64 cape[%z %Z] (r+(i*36))}x{puts (post b n)}show r b (i-1))";
  std::string path = scratch().write("history.vorn", program);
  int tried = 0;
  for (const auto& [zone, times] : zones) {
    if (!std::filesystem::exists(std::string("/usr/share/zoneinfo/") + zone)) continue;
    ++tried;
    for (bool reversed : {false, true}) {
      SCOPED_TRACE(std::string(zone) + (reversed ? ", times reversed" : ""));
      std::vector<time_t> order = times;
      if (reversed) std::reverse(order.begin(), order.end());
      std::vector<std::string> args = {path};
      std::string want;
      for (time_t t : order) args.push_back(std::to_string(t));
      for (auto t = order.rbegin(); t != order.rend(); ++t) want += zone_at(zone, *t) + "\n";
      expect_in_zone(zone, args, want);
    }
  }
  if (tried == 0) GTEST_SKIP() << "no zone files in /usr/share/zoneinfo";
}

}  // namespace
