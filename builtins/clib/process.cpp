// Process, environment and error numbers: ending the process, the
// environment, commands, signals, the pseudo-random sequence, errno and its
// message, and the error-number constants.
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "builtins/binding.h"
#include "builtins/blocking_call.h"
#include "builtins/clib/command_tree.h"
#include "builtins/clib/error_numbers.h"
#include "builtins/families.h"
#include "builtins/wait_ready.h"
#include "core/machine/machine.h"
#include "core/terms/shapes.h"
#include "support/check.h"
#include "support/platform.h"
#include "support/signal_default.h"
#include "support/start_signals.h"

namespace {

// abort ends the process at once, before it reads or releases anything.
value* abort_fn(value*, value*) { std::abort(); }

// assert tests its argument itself: the truth values K and H, Z for
// anything else.
constexpr int assert_line = 244;

value* assert_fn(value* out, value* app) {
  builtin_args b(app);
  unsigned t = leaf_tag(b.arg[0].c);
  if (t == tags::yes) return builtin_return(out, leaf_unit());
  if (t == tags::no) assert_fail("l", assert_line);
  return builtin_return(out, leaf_z());
}

// The status is the low 32 bits, turned into the process status as the
// driver turns the program's result.  The C runtime's exit runs the exit
// handlers and flushes the streams.  That flush may wait, so it is made
// first, inside a blocking call scope (builtins/blocking_call.h): when an
// interrupt comes before it ends, exit returns, and the interrupt is taken
// as the built-in returns.
void exit_call(c_int status) {
  blocking_call_or(-1, EOF, [] { return std::fflush(nullptr); });
  if (interrupt_pending.load()) return;
  std::exit(exit_status_of_code(status.u32()));
}

c_int getenv_call(c_text name) { return c_address(std::getenv(name.p)); }

constexpr const char* shell_path = "/bin/sh";

// A SIGCHLD that vorn's parent ignores (`trap '' CHLD`) stays ignored, and
// then the kernel reaps every child at its end: the command's status would
// be lost.  While the command runs, SIGCHLD gets its default action, and
// `before` keeps the ignore for afterwards.  The shell inherits the default
// (dash, Debian's sh, gives its commands the default whatever it inherited).
// False when SIGCHLD is left as it is.
bool reaped_by_the_kernel(struct sigaction* before) {
  if (::sigaction(SIGCHLD, nullptr, before) != 0 || before->sa_handler != SIG_IGN) return false;
  struct sigaction fallback = signal_plain_action(SIG_DFL);
  return ::sigaction(SIGCHLD, &fallback, nullptr) == 0;
}

// The shell's signals, as glibc's system gives them: SIGINT and SIGQUIT at
// their defaults unless vorn started with them ignored (`quit` is
// SIGQUIT's action before vorn ignored it for the wait), then ignored in
// the command too, as a background job's command must be; the mask vorn
// started with, without SIGINT and SIGQUIT.  The other signals that vorn
// catches come as vorn started with them (`started`).
void set_shell_signals(posix_spawnattr_t* attr, const struct sigaction& quit, const start_signals_for_child& started) {
  sigset_t defaults, mask;
  sigemptyset(&defaults);
  struct sigaction interrupt {};
  if (::sigaction(SIGINT, nullptr, &interrupt) == 0 && interrupt.sa_handler != SIG_IGN) sigaddset(&defaults, SIGINT);
  if (quit.sa_handler != SIG_IGN) sigaddset(&defaults, SIGQUIT);
  posix_spawnattr_setsigdefault(attr, &defaults);
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  started.add_to(&mask);
  sigdelset(&mask, SIGINT);
  sigdelset(&mask, SIGQUIT);
  posix_spawnattr_setsigmask(attr, &mask);
  posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

// Starts /bin/sh -c command: 0 and its pid, or the error number.
int start_shell(const char* command, const struct sigaction& quit, pid_t* pid) {
  start_signals_for_child started;
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  set_shell_signals(&attr, quit, started);
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
  int error = posix_spawn(pid, shell_path, nullptr, &attr, argv, environ);
  posix_spawnattr_destroy(&attr);
  return error;
}

// Waits for the shell to end, through a descriptor of the process, with
// SIGINT unblocked only inside that wait (builtins/wait_ready.h), so that
// no interrupt is lost.  When an interrupt comes, SIGINT is passed on to
// the whole command, the shell and what descends from it
// (builtins/clib/command_tree.h); when a terminal sent it, to the process
// group that holds the command too, only to the processes of the command
// outside that group (a `setsid`, a job of its own), so that none gets it
// twice.  A memory fault's signal that vorn started with ignored is
// ignored while it waits, as in every call that waits.  Gives the wait
// status, or -1 when an interrupt came.
int wait_for_shell(pid_t pid) {
  start_signals_aside aside;
  // Without a process descriptor (an old kernel) the wait is waitpid's,
  // which an interrupt ends too, but not one that comes just before it.
  int process = static_cast<int>(::syscall(SYS_pidfd_open, pid, 0));
  bool stopped = false;
  while (process >= 0 && !stopped && wait_ready(process, POLLIN) != wait_result::ready)
    stopped = interrupt_pending.load();
  if (process >= 0) ::close(process);
  command_interrupt passed;
  int status = -1;
  for (;;) {
    if (stopped) command_interrupt_pass(passed, pid, interrupt_from_terminal.load() ? ::getpgrp() : 0);
    if (::waitpid(pid, &status, 0) == pid) break;
    if (errno != EINTR) {
      status = -1;
      break;
    }
    stopped = interrupt_pending.load();
  }
  command_interrupt_end(passed);
  return interrupt_pending.load() ? -1 : status;
}

// Runs the command as glibc's system runs it: /bin/sh -c in the
// interpreter's process group (so that a command reading the terminal keeps
// working and a terminal's interrupt reaches both), with SIGQUIT ignored
// here while it runs.  It is started here rather than by glibc's system,
// which ignores SIGINT while it waits, so that no interrupt is lost.  Once
// the shell has ended, an interrupt is taken as the built-in returns, its
// result never seen.
// Gives the wait status, or -1 (errno set) when the shell cannot start or
// an interrupt came.
int run_command(const char* command) {
  struct sigaction ignore = signal_plain_action(SIG_IGN), quit_before {};
  ::sigaction(SIGQUIT, &ignore, &quit_before);
  struct sigaction child_before {};
  bool child_reaped = reaped_by_the_kernel(&child_before);
  pid_t pid;
  int status = -1;
  if (int error = start_shell(command, quit_before, &pid))
    errno = error;
  else
    status = wait_for_shell(pid);
  ::sigaction(SIGQUIT, &quit_before, nullptr);
  if (child_reaped) ::sigaction(SIGCHLD, &child_before, nullptr);
  return status;
}

// The command interpreter's exit code, as a Windows program sees it; -1
// when no interpreter can start.  A command that a signal ended counts as
// the shells count it, 128 and the signal number.  The null command asks
// whether an interpreter exists: 1 when one runs, else 0.
c_int system_call(c_text_or_null command) {
  if (::access(shell_path, X_OK) != 0) {
    if (!command.p) return c_int{0};
    errno = ENOENT;
    return c_int{-1};
  }
  int status = run_command(command.p ? command.p : "exit 0");
  if (!command.p) return c_int{status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0 ? 1 : 0};
  if (status == -1) return c_int{-1};
  if (WIFEXITED(status)) return c_int{WEXITSTATUS(status)};
  if (WIFSIGNALED(status)) return c_int{128 + WTERMSIG(status)};
  return c_int{-1};
}

// The C runtime's signal numbers.  SIGINT reaches the interpreter's
// interrupt handler, which notes it; the reduction machine runs the
// interrupt protocol before its next step.  Two kinds of number are refused
// as no signal (-1, EINVAL), as the C runtime refuses a number it does not
// know: 0, which the host's raise takes as a mere test of the process, and
// the job-control stops, whose default action would leave the interpreter
// stopped for ever instead of ending it.
bool raise_refuses(int32_t n) { return n == 0 || n == SIGSTOP || n == SIGTSTP || n == SIGTTIN || n == SIGTTOU; }

c_int raise_call(c_int signal_number) {
  int32_t n = signal_number.i32();
  if (raise_refuses(n)) {
    errno = EINVAL;
    return c_int{-1};
  }
  return c_int{std::raise(n)};
}

// The Windows C runtime's generator: state × 214013 + 2531011, bits 16 to
// 30 of the new state.
uint32_t rand_state = 1;
constexpr int32_t rand_largest = 32767;

c_int rand_call() {
  rand_state = rand_state * 214013u + 2531011u;
  return c_int{static_cast<int32_t>((rand_state >> 16) & rand_largest)};
}
c_int rand_max_call() { return c_int{rand_largest}; }
void srand_call(c_int seed) { rand_state = seed.u32(); }

c_int errno_call() { return c_int{errno_to_windows(errno)}; }

// One buffer for every message, as the C runtime keeps one: the next call
// overwrites it.
char strerror_buffer[256];

c_int strerror_call(c_int number) {
  int host = errno_from_windows(number.i32());
  const char* text = host < 0 ? "Unknown error" : std::strerror(host);
  std::strncpy(strerror_buffer, text, sizeof strerror_buffer - 1);
  return c_address(strerror_buffer);
}

template <int32_t number>
c_int error_constant() {
  return c_int{number};
}

}  // namespace

const builtin_row process_rows[] = {
    {"abort", 0, abort_fn},
    {"assert", 1, assert_fn},
    c_row<exit_call>("exit"),
    c_row<getenv_call>("getenv"),
    c_row<system_call>("system"),
    c_row<raise_call>("raise"),
    c_row<rand_call>("rand"),
    c_row<rand_max_call>("rand_max"),
    c_row<srand_call>("srand"),
    c_row<errno_call>("errno"),
    c_row<strerror_call>("strerror"),
    c_row<error_constant<4>>("eintr"),
    c_row<error_constant<5>>("eio"),
    c_row<error_constant<6>>("enxio"),
    c_row<error_constant<9>>("ebadf"),
    c_row<error_constant<12>>("enomem"),
    c_row<error_constant<13>>("eacces"),
    c_row<error_constant<14>>("efault"),
    c_row<error_constant<19>>("enodev"),
    c_row<error_constant<22>>("einval"),
    c_row<error_constant<23>>("enfile"),
    c_row<error_constant<24>>("emfile"),
    c_row<error_constant<106>>("econnaborted"),
    c_row<error_constant<128>>("enotsock"),
    c_row<error_constant<130>>("eopnotsupp"),
    c_row<error_constant<132>>("eoverflow"),
    c_row<error_constant<140>>("ewouldblock"),
    {nullptr, 0, nullptr},
};
