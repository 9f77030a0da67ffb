#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include "driver/interrupt.h"
#include "support/check.h"
#include "support/fdout.h"
#include "support/platform.h"
#include "support/signal_default.h"
#include "scratch_directory.h"

namespace {

std::vector<std::pair<int, uint32_t>>* seen_writes;
std::string* seen_bytes;

int32_t recording_writer(int32_t fd, const void* buf, uint32_t count) {
  seen_writes->push_back({fd, count});
  seen_bytes->append(static_cast<const char*>(buf), count);
  return static_cast<int32_t>(count);
}

struct Recorder {
  std::vector<std::pair<int, uint32_t>> writes;
  std::string bytes;
  platform_writer old;
  Recorder() {
    seen_writes = &writes;
    seen_bytes = &bytes;
    old = platform_set_writer(recording_writer);
  }
  ~Recorder() { platform_set_writer(old); }
};

TEST(Fdout, LongTextGoesOutInChunks) {
  Recorder rec;
  fdout_put_str(fdout_stdout, str(str_sized(10000)));
  ASSERT_EQ(rec.writes.size(), 3u);
  EXPECT_EQ(rec.writes[0].second, 4096u);
  EXPECT_EQ(rec.writes[1].second, 4096u);
  EXPECT_EQ(rec.writes[2].second, 1808u);
  EXPECT_EQ(rec.writes[0].first, 1);
}

TEST(Fdout, EmptyTextMakesNoWrite) {
  Recorder rec;
  fdout_put_text(fdout_stderr, "");
  fdout_put_str(fdout_stderr, str());
  EXPECT_TRUE(rec.writes.empty());
}

TEST(Fdout, IntegersAsPercentD) {
  Recorder rec;
  fdout_put_int(fdout_stderr, -5);
  fdout_put_int(fdout_stderr, INT32_MIN);
  ASSERT_EQ(rec.writes.size(), 2u);
  EXPECT_EQ(rec.bytes, "-5-2147483648");
}

// A writer that takes at most three bytes at a time.
int32_t three_at_a_time(int32_t fd, const void* buf, uint32_t count) {
  return recording_writer(fd, buf, count < 3 ? count : 3);
}

TEST(Fdout, AShortWriteGoesOnWithTheRest) {
  Recorder rec;
  platform_set_writer(three_at_a_time);
  fdout_put_text(fdout_stderr, "abcdefgh");
  EXPECT_EQ(rec.bytes, "abcdefgh");
  EXPECT_EQ(rec.writes.size(), 3u);
}

// vorn's own lines where they cannot go: a closed descriptor, a full
// device, a pipe whose reader has gone (whose SIGPIPE would end the
// process by default).  The text is dropped, errno is what it was, and the
// process goes on; so does the SIGPIPE that was pending before.
void write_where_it_cannot_go(int how) {
  ::signal(SIGPIPE, SIG_DFL);
  int fd = -1;
  if (how == 0) fd = 99;
  if (how == 1) fd = ::open("/dev/full", O_WRONLY);
  if (how == 2) {
    int p[2];
    if (::pipe(p) != 0) std::_Exit(3);
    ::close(p[0]);
    fd = p[1];
  }
  if (fd < 0) std::_Exit(3);
  errno = 42;
  fdout_put_text(fdout{fd}, "a line that cannot be written\n");
  if (errno != 42) std::_Exit(4);
  sigset_t pending;
  ::sigpending(&pending);
  std::_Exit(sigismember(&pending, SIGPIPE) ? 5 : 0);
}

TEST(FdoutDeath, ALineThatCannotBeWrittenIsDropped) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  for (int how : {0, 1, 2}) {
    SCOPED_TRACE(how);
    EXPECT_EXIT(write_where_it_cannot_go(how), ::testing::ExitedWithCode(0), "");
  }
}

// Started with SIGPIPE blocked and pending, vorn leaves it pending, as it
// found it.
void write_with_sigpipe_pending() {
  sigset_t pipe_only;
  sigemptyset(&pipe_only);
  sigaddset(&pipe_only, SIGPIPE);
  ::sigprocmask(SIG_BLOCK, &pipe_only, nullptr);
  ::raise(SIGPIPE);
  int p[2];
  if (::pipe(p) != 0) std::_Exit(3);
  ::close(p[0]);
  fdout_put_text(fdout{p[1]}, "x");
  sigset_t pending;
  sigset_t mask;
  ::sigpending(&pending);
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  std::_Exit(sigismember(&pending, SIGPIPE) && sigismember(&mask, SIGPIPE) ? 0 : 4);
}

TEST(FdoutDeath, ASigpipePendingBeforeStaysPending) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(write_with_sigpipe_pending(), ::testing::ExitedWithCode(0), "");
}

// A program can close descriptor 2 (fclose of stderr); an assertion after
// that still ends in abort, its line dropped.
TEST(FdoutDeath, AnAssertionWithoutDescriptor2StillAborts) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  EXPECT_EXIT(
      {
        ::close(2);
        assert_fail("s", 1);
      },
      ::testing::KilledBySignal(SIGABRT), "");
}

TEST(FdoutDeath, RedvfailWritesWordThenAsserts) {
  ::testing::FLAGS_gtest_death_test_style = "fast";
  // The REDVFAIL line goes to descriptor 1; capture it through a file.
  char path[] = "/tmp/vorn_redv_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  EXPECT_DEATH(
      {
        dup2(fd, 1);
        redvfail_text("truecast");
      },
      "ASSERTION FAILED:b:[0-9]+");
  char buf[64] = {0};
  ssize_t n = pread(fd, buf, sizeof buf - 1, 0);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), "REDVFAIL: truecast\n");
  close(fd);
  unlink(path);
}

TEST(BugNote, AppendsRecordsWithoutTruncating) {
  char dir[] = "/tmp/vorn_bug_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/both.bug";
  bug_note_set_path(path.c_str());
  bug_note(str_from_text("ab\n"));
  bug_note(str_from_text("jjaa10\n"));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_size, 10);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  bug_note_set_path("/tmp/both.bug");
  unlink(path.c_str());
  rmdir(dir);
}

TEST(BugNote, DoesNotFollowPlantedLink) {
  char dir[] = "/tmp/vorn_bug_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string target = std::string(dir) + "/target";
  std::string link = std::string(dir) + "/both.bug";
  ASSERT_EQ(symlink(target.c_str(), link.c_str()), 0);
  bug_note_set_path(link.c_str());
  bug_note(str_from_text("x\n"));  // dropped silently
  struct stat st;
  EXPECT_NE(stat(target.c_str(), &st), 0);
  bug_note_set_path("/tmp/both.bug");
  unlink(link.c_str());
  rmdir(dir);
}

// Whatever stands at the path other than a regular file is left alone and
// the run goes on: a FIFO without a reader would block a plain open for
// ever, one with a reader would receive the records.
TEST(BugNote, SkipsWhatIsNoRegularFile) {
  char dir[] = "/tmp/vorn_bug_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string fifo = std::string(dir) + "/both.bug";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  bug_note_set_path(fifo.c_str());
  bug_note(str_from_text("no reader\n"));  // returns at once
  int reader = open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  bug_note_set_path(fifo.c_str());
  bug_note(str_from_text("with a reader\n"));
  char buf[32];
  EXPECT_LE(read(reader, buf, sizeof buf), 0);
  close(reader);
  unlink(fifo.c_str());
  ASSERT_EQ(mkdir(fifo.c_str(), 0700), 0);
  bug_note_set_path(fifo.c_str());
  bug_note(str_from_text("a directory\n"));
  rmdir(fifo.c_str());
  bug_note_set_path("/dev/null");
  bug_note(str_from_text("a device\n"));
  bug_note_set_path("/tmp/both.bug");
  rmdir(dir);
}

// The writes that reach the trace file, counted: the writer passes every
// write on.
int trace_writes = 0;
int32_t counting_writer(int32_t fd, const void* buf, uint32_t count) {
  ++trace_writes;
  return platform_write_once(fd, buf, count);
}

// Records held back are written together, whole and in order: when the
// buffer is full, on a flush, when the path changes, and at once again
// once holding ends.  Ten thousand records of seven bytes take three
// writes, where each would take one.
TEST(BugNote, HeldRecordsAreWrittenTogether) {
  scratch_directory d;
  bug_note_set_path(d.path("both.bug").c_str());
  platform_writer before = platform_set_writer(counting_writer);
  trace_writes = 0;
  bug_note_hold(int64_t(1) << 62);  // a window that no run outlasts
  std::string expect;
  for (int i = 0; i < 10000; ++i) {
    const char* record = i % 3 ? "jjaa10\n" : "jjaa01\n";
    bug_note(str_from_text(record));
    expect += record;
  }
  EXPECT_EQ(trace_writes, 2);  // two full buffers of 32 KB
  EXPECT_LT(d.read("both.bug").size(), expect.size());
  bug_note_flush();
  EXPECT_EQ(trace_writes, 3);
  EXPECT_EQ(d.read("both.bug"), expect);
  bug_note(str_from_text("last\n"));
  bug_note_set_path(d.path("other.bug").c_str());  // the held record goes to the old path
  EXPECT_EQ(d.read("both.bug"), expect + "last\n");
  bug_note_hold(0);
  bug_note(str_from_text("at once\n"));
  EXPECT_EQ(d.read("other.bug"), "at once\n");
  EXPECT_EQ(trace_writes, 5);
  platform_set_writer(before);
  bug_note_set_path("/tmp/both.bug");
}

// However the process ends, short of a signal that it does not take, the
// records held back are in the file: a failed check, the last line of a
// memory fault, an exit (the exit built-in's way), an interrupt (after
// which a second interrupt ends the process by SIGINT's default action, so
// nothing is held any more) and a signal that a handler passes on to its
// default action.  The dying process is a fork of this one, so that it
// writes to the directory made here.
TEST(BugNoteDeath, HeldRecordsAreWrittenAsTheProcessEnds) {
  struct ending {
    const char* name;
    void (*end)();
    std::function<bool(int)> died;
    const char* err;
  };
  const ending endings[] = {
      {"a failed check", [] { CHECK_B(false); }, ::testing::KilledBySignal(SIGABRT), "ASSERTION FAILED:b:[0-9]+"},
      {"a memory fault", [] { fdout_last_line("vorn: memory fault\n"); }, ::testing::ExitedWithCode(128),
       "vorn: memory fault"},
      {"an exit", [] { std::exit(3); }, ::testing::ExitedWithCode(3), ""},
      {"an interrupt", [] { on_interrupt(); }, ::testing::ExitedWithCode(1), ""},
      {"a signal passed on", [] { signal_raise_by_default(SIGTERM); }, ::testing::KilledBySignal(SIGTERM), ""},
  };
  std::string style = ::testing::FLAGS_gtest_death_test_style;
  ::testing::FLAGS_gtest_death_test_style = "fast";
  for (const ending& e : endings) {
    SCOPED_TRACE(e.name);
    scratch_directory d;
    std::string path = d.path("both.bug");
    EXPECT_EXIT(
        {
          bug_note_set_path(path.c_str());
          bug_note_hold(int64_t(1) << 62);
          bug_note(str_from_text("held\n"));
          bug_note(str_from_text("held too\n"));
          e.end();
        },
        e.died, e.err);
    EXPECT_EQ(d.read("both.bug"), "held\nheld too\n");
  }
  ::testing::FLAGS_gtest_death_test_style = style;
}

// A record too long to be held is written after those held, in order.
TEST(BugNote, ALongRecordComesAfterThoseHeld) {
  scratch_directory d;
  bug_note_set_path(d.path("both.bug").c_str());
  bug_note_hold(int64_t(1) << 62);
  bug_note(str_from_text("held\n"));
  std::string long_record(40000, 'x');
  long_record.back() = '\n';
  bug_note_bytes(long_record.data(), static_cast<int64_t>(long_record.size()));
  EXPECT_EQ(d.read("both.bug"), "held\n" + long_record);
  bug_note_hold(0);
  bug_note_set_path("/tmp/both.bug");
}

TEST(BugNoteDeath, RecordWithoutNewlineFails) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  char dir[] = "/tmp/vorn_bug_XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  std::string path = std::string(dir) + "/both.bug";
  EXPECT_DEATH(
      {
        bug_note_set_path(path.c_str());
        bug_note(str_from_text("no newline"));
      },
      "ASSERTION FAILED:b:[0-9]+");
  unlink(path.c_str());
  rmdir(dir);
}

TEST(ExitStatus, ErrorCodeMapsTo128) {
  EXPECT_EQ(exit_status_of_code(0x80000000u), 128);
  EXPECT_EQ(exit_status_of_code(7), 7);
  EXPECT_EQ(exit_status_of_code(0xfffffffbu), 251);
  EXPECT_EQ(exit_status_of_code(0x100u), 0);
  EXPECT_EQ(exit_status_of_code(1), 1);
}

}  // namespace
