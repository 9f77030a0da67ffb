#include "builtins/blocking_call.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/machine/machine_state.h"
#include "support/errno_kept.h"
#include "support/signal_default.h"
#include "support/start_signals.h"

namespace {

// What the signal handlers read: whether a blocking call is in progress,
// the descriptor it writes to, and whether the kick is running.
volatile sig_atomic_t in_call = 0;
volatile sig_atomic_t call_fd = -1;
volatile sig_atomic_t kicking = 0;

// The kick's timer, vorn's own, made the first time an interrupt needs
// it: it sends kick_signal() to this thread.  A real-time signal that
// nothing else here uses, so that SIGALRM and the other signals that
// programs, their parents and their commands may use keep what vorn
// started with.  (Not the last one, SIGRTMAX: the tools of the valgrind
// family keep that for themselves.)  It is made and set from the SIGINT
// handler, by the kernel's own calls, which are safe there; its signals
// carry the address of kick_mark.
int kick_timer;
char kick_mark;
volatile sig_atomic_t have_kick_timer = 0;
volatile sig_atomic_t timer_requests = 0;

// The kick's signal, when the timer sends it (SI_TIMER, with the timer's
// mark), only ends the system call that it comes in; one that raise or
// another process sends has the effect it had as vorn started.
void on_kick(int signal_number, siginfo_t* info, void*) {
  bool from_the_kick = info && info->si_code == SI_TIMER && info->si_value.sival_ptr == &kick_mark;
  if (!from_the_kick) start_signal_pass(signal_number, info);
}

// Asks the kernel for the timer.  When it refuses (the user's pending
// signals are at their limit, `ulimit -i`), it is asked again at the next
// interrupt that needs it, and at no other time: a call that does not wait
// costs nothing more.
bool make_kick_timer() {
  if (have_kick_timer) return true;
  sigevent ev{};
  ev.sigev_notify = SIGEV_THREAD_ID;
  ev.sigev_signo = kick_signal();
  ev.sigev_value.sival_ptr = &kick_mark;
  ev._sigev_un._tid = ::gettid();
  errno_kept kept;
  timer_requests = timer_requests + 1;
  have_kick_timer = ::syscall(SYS_timer_create, CLOCK_MONOTONIC, &ev, &kick_timer) == 0;
  return have_kick_timer;
}

// A millisecond, then every millisecond until the scope ends: a call that
// had not yet started to wait when the first came is ended by the next.
void kick_set(long nanoseconds) {
  itimerspec every{{0, nanoseconds}, {0, nanoseconds}};
  ::syscall(SYS_timer_settime, kick_timer, 0, &every, nullptr);
}

// The kick's signal, left ignored or blocked as vorn started with it, is
// armed first (see support/start_signals.h); `context` is the SIGINT
// handler's.  Without a timer there is no kick: the interrupt still ends
// a call that already waits, and a call that starts to wait after it
// waits until it ends by itself.
void kick_start(void* context) {
  if (!make_kick_timer()) return;
  start_signal_arm(kick_signal(), context);
  kick_set(1000000);
  kicking = 1;
}

// A kick that comes between the timer's stop and the signal's disarming
// is taken at once, as the stop returns: it ends no later call.
void kick_stop() {
  kick_set(0);
  start_signal_disarm(kick_signal());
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

}  // namespace

blocking_call::blocking_call(int fd) : outer_fd_(call_fd), outer_(in_call != 0), aside_(!outer_) {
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

int kick_signal() { return SIGRTMAX - 1; }

bool blocking_calls_kicking() { return kicking != 0; }

int blocking_calls_timer_requests() { return timer_requests; }

void blocking_calls_install() {
  start_signal_take(kick_signal(), on_kick, 0, signal_use::on_demand);
  struct sigaction now {};
  if (::sigaction(SIGPIPE, nullptr, &now) == 0 && now.sa_handler == SIG_DFL) {
    struct sigaction spare = signal_info_action(on_broken_pipe, SA_RESTART);
    ::sigaction(SIGPIPE, &spare, nullptr);
  }
}

void blocking_calls_final_flush() {
  blocking_call b(-1);
  if (b.interrupted()) blocking_calls_note_interrupt(nullptr);
  std::fflush(nullptr);
}

void blocking_calls_note_interrupt(void* context) {
  errno_kept kept;
  if (in_call && !kicking) kick_start(context);
}
