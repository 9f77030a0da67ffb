#include "builtins/blocking_call.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/machine/machine_state.h"
#include "support/signal_default.h"

namespace {

// What the signal handlers read: whether a blocking call is in progress,
// the descriptor it writes to, and whether the kick is running.
volatile sig_atomic_t in_call = 0;
volatile sig_atomic_t call_fd = -1;
volatile sig_atomic_t kicking = 0;

// Whether SIGALRM was ignored, and whether it was blocked, when vorn
// started.
bool alarm_ignored = false;
bool alarm_blocked = false;

// The kick's signal, which the timer sends (SI_KERNEL), only ends the
// system call it comes in; a SIGALRM that raise or another process sends
// has the effect it had as vorn started: the default action, which ends
// the process, or none when it was ignored or blocked (it would never have
// come).
void on_kick(int signal_number, siginfo_t* info, void*) {
  int saved = errno;
  bool from_the_kick = info && info->si_code == SI_KERNEL;
  if (!from_the_kick && !alarm_ignored && !alarm_blocked) signal_raise_by_default(signal_number);
  errno = saved;
}

// A millisecond, then every millisecond until the scope ends: a call that
// had not yet started to wait when the first came is ended by the next.
void kick_start() {
  itimerval every{{0, 1000}, {0, 1000}};
  ::setitimer(ITIMER_REAL, &every, nullptr);
  kicking = 1;
}

void kick_stop() {
  itimerval off{};
  ::setitimer(ITIMER_REAL, &off, nullptr);
  kicking = 0;
}

bool is_socket(int fd) {
  struct stat st;
  return fd >= 0 && ::fstat(fd, &st) == 0 && S_ISSOCK(st.st_mode);
}

// Whether descriptor fd is a pipe or FIFO that has lost its reader: poll
// gives POLLERR for its write end.
bool lost_its_reader(int fd) {
  pollfd p{fd, POLLOUT, 0};
  struct stat st;
  return ::poll(&p, 1, 0) == 1 && (p.revents & POLLERR) && ::fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
}

// Whether an open descriptor is a pipe or FIFO that has lost its reader,
// besides a socket the only kind whose write raises SIGPIPE.  The open
// descriptors are the names in /proc/self/fd, read with system calls only
// (this runs in a signal handler); when they cannot be read, the answer is
// yes.
bool a_pipe_lost_its_reader() {
  int dir = ::open("/proc/self/fd", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) return true;
  alignas(dirent64) char names[4096];
  bool found = false;
  for (ssize_t n; !found && (n = ::getdents64(dir, names, sizeof names)) > 0;)
    for (ssize_t at = 0; !found && at < n;) {
      const auto* e = reinterpret_cast<const dirent64*>(names + at);
      at += e->d_reclen;
      int fd = 0;
      for (const char* c = e->d_name; *c >= '0' && *c <= '9'; ++c) fd = fd * 10 + (*c - '0');
      found = e->d_name[0] != '.' && fd != dir && lost_its_reader(fd);
    }
  ::close(dir);
  return found;
}

// Whether the SIGPIPE comes from a write that failed with EPIPE to a
// socket.  The kernel sends it to the writer itself (SI_USER, the
// writer's own pid); raise or another process's kill is no write.  The
// descriptor written is known for a built-in's own call; it is not for a
// flush of every stream (fflush 0, exit) or outside the built-ins (the
// flush as the process ends): there it was a socket unless some pipe has
// lost its reader.
bool from_a_socket_write(const siginfo_t* info) {
  if (!info || info->si_code != SI_USER || info->si_pid != ::getpid()) return false;
  if (in_call && call_fd >= 0) return is_socket(call_fd);
  return !a_pipe_lost_its_reader();
}

// A write to a socket whose peer has gone fails with EPIPE and the run
// goes on; anywhere else SIGPIPE ends the run, as its default action does.
void on_broken_pipe(int, siginfo_t* info, void*) {
  int saved = errno;
  if (!from_a_socket_write(info)) signal_raise_by_default(SIGPIPE);
  errno = saved;
}

void install(int signal_number, void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = flags | SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  ::sigaction(signal_number, &sa, nullptr);
}

}  // namespace

blocking_call::blocking_call(int fd) : outer_fd_(call_fd), outer_(in_call != 0) {
  call_fd = fd;
  in_call = 1;
  // The handler reads in_call after it sets the note: either it sees the
  // call marked and starts the kick, or the note is seen here.
  std::atomic_signal_fence(std::memory_order_seq_cst);
  pending_at_start_ = interrupt_pending.load();
}

blocking_call::~blocking_call() {
  in_call = outer_ ? 1 : 0;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  if (kicking && !outer_) kick_stop();
  call_fd = outer_fd_;
}

void blocking_calls_install() {
  struct sigaction now {};
  alarm_ignored = ::sigaction(SIGALRM, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
  install(SIGALRM, on_kick, 0);
  sigset_t alarm;
  sigemptyset(&alarm);
  sigaddset(&alarm, SIGALRM);
  sigset_t mask;
  alarm_blocked = ::sigprocmask(SIG_UNBLOCK, &alarm, &mask) == 0 && sigismember(&mask, SIGALRM);
  if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL)
    install(SIGPIPE, on_broken_pipe, SA_RESTART);
}

void blocking_calls_final_flush() {
  blocking_call b(-1);
  if (b.interrupted()) blocking_calls_note_interrupt();
  std::fflush(nullptr);
}

alarm_as_started::alarm_as_started() {
  if (!alarm_ignored) return;
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGALRM, &ignore, nullptr);
}

alarm_as_started::~alarm_as_started() {
  if (alarm_ignored) install(SIGALRM, on_kick, 0);
}

void alarm_as_started::add_to(sigset_t* mask) const {
  if (alarm_blocked) sigaddset(mask, SIGALRM);
}

void blocking_calls_note_interrupt() {
  int saved = errno;
  if (in_call && !kicking) kick_start();
  errno = saved;
}
