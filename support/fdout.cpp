#include "support/fdout.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <time.h>
#include <string>
#include <unistd.h>

#include "support/errno_kept.h"
#include "support/platform.h"
#include "support/signal_default.h"

const fdout fdout_stderr{2};
const fdout fdout_stdout{1};

namespace {

// Where vorn's lines on the error stream go: descriptor 2 until
// fdout_keep_standard takes the copy, -1 once they are dropped.
volatile sig_atomic_t error_target = 2;

// The copy sits at 10 or above where it can, clear of the numbers that
// programs and shells use first.
constexpr int copy_floor = 10;

int32_t target(const fdout& out) { return out.fd == fdout_stderr.fd ? error_target : out.fd; }

}  // namespace

void fdout_keep_standard() {
  bool error_closed = false;
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    if (fd == 2) error_closed = true;
    // Every lower descriptor is open: the lowest free one is fd.
    int opened = ::open("/dev/null", fd == 0 ? O_WRONLY : O_RDONLY);
    if (opened >= 0 && opened != fd) ::close(opened);
  }
  if (error_closed) {
    error_target = -1;
    return;
  }
  int copy = ::fcntl(2, F_DUPFD_CLOEXEC, copy_floor);
  if (copy < 0) copy = ::fcntl(2, F_DUPFD_CLOEXEC, 3);
  if (copy >= 0) error_target = copy;
}

void fdout_closing(int fd) {
  int copy = error_target;
  if (copy < 0 || (fd != fdout_stderr.fd && fd != copy)) return;
  error_target = -1;
  if (copy != fd && copy != fdout_stderr.fd) ::close(copy);
}

void fdout_last_line(const char* line) {
  bug_note_flush();
  int fd = error_target;
  if (fd >= 0) {
    // A pipe whose reader has gone fails the write, raising nothing: the
    // process ends with the error status all the same.  Nothing is put
    // back, as nothing runs after.
    sigset_t pipe_only = signal_set_of(SIGPIPE);
    ::sigprocmask(SIG_BLOCK, &pipe_only, nullptr);
    ssize_t ignored = ::write(fd, line, std::strlen(line));
    (void)ignored;
  }
  ::_exit(exit_status_of_code(0x80000000u));
}

namespace {

// While it lives, a write to a pipe whose reader has gone fails with EPIPE
// and raises no SIGPIPE: SIGPIPE is blocked, and one that the writes made
// pending is taken back before the mask is restored.  One that was pending
// already (blocked since vorn started) stays.
class sigpipe_held {
 public:
  sigpipe_held() : pipe_(signal_set_of(SIGPIPE)) {
    ::sigprocmask(SIG_BLOCK, &pipe_, &before_);
    pending_before_ = pending();
  }
  ~sigpipe_held() {
    if (!pending_before_ && pending()) {
      timespec now{0, 0};
      ::sigtimedwait(&pipe_, nullptr, &now);
    }
    ::sigprocmask(SIG_SETMASK, &before_, nullptr);
  }
  sigpipe_held(const sigpipe_held&) = delete;
  sigpipe_held& operator=(const sigpipe_held&) = delete;

 private:
  bool pending() const {
    sigset_t set;
    return ::sigpending(&set) == 0 && sigismember(&set, SIGPIPE) == 1;
  }
  sigset_t pipe_, before_;
  bool pending_before_;
};

}  // namespace

// A line of vorn's own that cannot be written (a full device, a pipe whose
// reader has gone, an I/O error) is dropped: it never ends the run.  A
// short write goes on with the rest.
const fdout& fdout_put_bytes(const fdout& out, const void* bytes, int64_t n) {
  // The trace records come before every line of vorn's own, as they were
  // made before it.
  bug_note_flush();
  int32_t fd = target(out);
  if (fd < 0 || n <= 0) return out;
  errno_kept kept;
  sigpipe_held held;
  const char* p = static_cast<const char*>(bytes);
  for (int64_t off = 0; off < n;) {
    int64_t k = n - off < fdout_chunk ? n - off : fdout_chunk;
    int32_t w = platform_write(fd, p + off, static_cast<uint32_t>(k));
    if (w <= 0) break;
    off += w;
  }
  return out;
}

bool fdout_is_open(const fdout& out) {
  int32_t fd = target(out);
  errno_kept kept;
  return fd >= 0 && ::fcntl(fd, F_GETFD) != -1;
}

const fdout& fdout_put_int(const fdout& out, int32_t n) {
  char buf[16];
  int len = std::snprintf(buf, sizeof buf, "%d", n);
  return fdout_put_bytes(out, buf, len);
}

const fdout& fdout_put_str(const fdout& out, str s) { return fdout_put_bytes(out, str_bytes(s), str_len(s)); }

const fdout& fdout_put_text(const fdout& out, const char* text) {
  return fdout_put_bytes(out, text, static_cast<int64_t>(std::strlen(text)));
}

void assert_fail(const char* source, int line) {
  fdout_put_text(fdout_stderr, "ASSERTION FAILED:");
  fdout_put_text(fdout_stderr, source);
  fdout_put_text(fdout_stderr, ":");
  fdout_put_int(fdout_stderr, line);
  fdout_put_text(fdout_stderr, "\n");
  std::abort();
}

void redvfail(const str& word) {
  str copy = word;
  fdout_put_text(fdout_stdout, "REDVFAIL: ");
  fdout_put_str(fdout_stdout, std::move(copy));
  fdout_put_text(fdout_stdout, "\n");
  assert_fail("b", __LINE__);
}

void redvfail_text(const char* word) { redvfail(str_from_text(word)); }

static std::string& bug_path() {
  static std::string path = "/tmp/both.bug";
  return path;
}

// The open trace file; -1 before the first record, -2 once the path proved
// unusable (it could not be opened, or what is there is no regular file).
static int bug_fd = -1;

void bug_note_set_path(const char* path) {
  bug_note_flush();
  if (bug_fd >= 0) ::close(bug_fd);
  bug_fd = -1;
  bug_path() = path;
}

// Opens the trace file for appending.  O_NONBLOCK keeps a FIFO planted at
// the path from blocking the open until a reader comes; whatever the open
// found other than a regular file (a FIFO, a device, a directory) is closed
// again and never written, and O_NOFOLLOW refuses a link.
static int bug_open() {
  platform_mkdir("/tmp");
  int fd = ::open(bug_path().c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, 0600);
  if (fd < 0) return -2;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -2;
  }
  return fd;
}

// Appends n bytes to the trace file, opening it first if need be, and
// counts in *done the bytes written (a failed write drops the rest).
static void bug_write(const void* bytes, int64_t n, volatile sig_atomic_t* done) {
  if (bug_fd == -1) bug_fd = bug_open();
  if (bug_fd < 0) return;
  const unsigned char* p = static_cast<const unsigned char*>(bytes);
  while (*done < n) {
    int32_t w = platform_write(bug_fd, p + *done, static_cast<uint32_t>(n - *done));
    if (w <= 0) return;
    *done = static_cast<sig_atomic_t>(*done + w);
  }
}

namespace {

// Records held back (bug_note_hold): the bytes of whole records, the count
// raised only once a record is in, so that a flush from a signal handler
// writes whole records; and the bytes of them written so far, so that a
// flush from a signal handler that comes during another goes on where that
// one got, writing nothing twice.
bool bug_holding = false;
int64_t bug_window = 0;
char bug_held[32768];
volatile sig_atomic_t bug_held_bytes = 0;
volatile sig_atomic_t bug_held_written = 0;
int64_t bug_written_at = 0;  // nanoseconds, when the file was last written

int64_t monotonic_ns() {
  timespec t;
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Signals that a handler may take by writing the held records (an ending
// signal, an interrupt) wait while the held records are written: such a
// handler could not tell whether a write it came in had written its bytes
// before it counted them, and would write them again.  The faults that an
// access raises stay open, as they must.
struct signals_wait {
  sigset_t before;
  signals_wait() {
    sigset_t all;
    sigfillset(&all);
    for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) sigdelset(&all, fault);
    ::pthread_sigmask(SIG_BLOCK, &all, &before);
  }
  ~signals_wait() { ::pthread_sigmask(SIG_SETMASK, &before, nullptr); }
};

void flush_at(int64_t now) {
  if (bug_held_bytes == 0) return;
  errno_kept kept;
  signals_wait wait;
  bug_write(bug_held, bug_held_bytes, &bug_held_written);
  bug_held_bytes = 0;
  bug_held_written = 0;
  bug_written_at = now;
}

}  // namespace

void (*bug_note_wake)(int32_t polls) = nullptr;

void bug_note_poll_clock() {
  if (bug_held_bytes == 0) return;
  int64_t now = monotonic_ns();
  if (now - bug_written_at >= bug_window) flush_at(now);
  else if (bug_note_wake) bug_note_wake(bug_note_poll_period);
}

void bug_note_hold(int64_t window) {
  static bool flushed_at_exit = false;
  if (!flushed_at_exit) std::atexit(bug_note_flush);
  flushed_at_exit = true;
  bug_note_flush();
  bug_holding = window > 0;
  bug_window = window;
}

void bug_note_flush() {
  if (bug_held_bytes != 0) flush_at(monotonic_ns());
}

void bug_note_bytes(const void* record, int64_t n) {
  if (bug_holding && n <= static_cast<int64_t>(sizeof bug_held)) {
    int64_t now = monotonic_ns();
    if (bug_held_bytes + n > static_cast<int64_t>(sizeof bug_held)) flush_at(now);
    bool first = bug_held_bytes == 0;
    std::memcpy(bug_held + bug_held_bytes, record, static_cast<size_t>(n));
    std::atomic_signal_fence(std::memory_order_seq_cst);
    bug_held_bytes = static_cast<sig_atomic_t>(bug_held_bytes + n);
    if (now - bug_written_at >= bug_window) flush_at(now);
    else if (first && bug_note_wake) bug_note_wake(bug_note_poll_period);
  } else {
    // Those held come first, in order.
    bug_note_flush();
    volatile sig_atomic_t done = 0;
    bug_write(record, n, &done);
    bug_written_at = bug_holding ? monotonic_ns() : 0;
  }
  CHECK_B(n > 0 && static_cast<const unsigned char*>(record)[n - 1] == '\n');
}

void bug_note(str record) { bug_note_bytes(str_bytes(record), str_len(record)); }
