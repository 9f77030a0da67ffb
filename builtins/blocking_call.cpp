#include "builtins/blocking_call.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <atomic>
#include <cerrno>

#include "core/machine/machine_state.h"

namespace {

// What the signal handlers read: whether a blocking call is in progress,
// the descriptor it writes to, and whether the kick is running.
volatile sig_atomic_t in_call = 0;
volatile sig_atomic_t call_fd = -1;
volatile sig_atomic_t kicking = 0;

// The kick's signal only ends the system call it comes in.
void on_kick(int) {}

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

// A write to a socket whose peer has gone fails with EPIPE and the run
// goes on; anywhere else SIGPIPE ends the run, as its default action does.
void on_broken_pipe(int) {
  int saved = errno;
  if (in_call && is_socket(call_fd)) {
    errno = saved;
    return;
  }
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(SIGPIPE, &dfl, nullptr);
  // Held back while this handler runs, delivered as it returns.
  ::raise(SIGPIPE);
  errno = saved;
}

void install(int signal_number, void (*handler)(int), int flags) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sa.sa_flags = flags;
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
  install(SIGALRM, on_kick, 0);
  struct sigaction now {};
  if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) install(SIGPIPE, on_broken_pipe, SA_RESTART);
}

void blocking_calls_note_interrupt() {
  int saved = errno;
  if (in_call && !kicking) kick_start();
  errno = saved;
}
