// Blocking calls that an interrupt ends: a pending interrupt makes no call,
// one that comes after the scope began but before the call waits ends the
// call (the kick), also when its signal was blocked at start, the kick stops
// with the scope, and a write to a socket whose peer has gone fails where
// one to a pipe ends the process by SIGPIPE.  The flush as the run ends
// is ended by an interrupt that came before it.  Also the wait for a
// process descriptor (system's): a bad descriptor is ready at once, a
// pending interrupt ends the wait before it starts, and a SIGINT that
// comes after the last test of the note (here: held back while SIGINT is
// blocked, so that it can only arrive inside the wait) ends the wait
// instead of being lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "builtins/blocking_call.h"
#include "builtins/wait_ready.h"
#include "core/machine/machine.h"
#include "support/start_signals.h"

namespace {

// A pipe whose write end stays open: its read end is silent.
struct silent_pipe {
  int fd[2];
  silent_pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~silent_pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
};

void note(int, siginfo_t*, void* context) {
  interrupt_pending.store(true);
  blocking_calls_note_interrupt(context);
}

// The handlers of SIGINT, the kick's signal and SIGPIPE as the driver
// installs them, and those the test process had, put back at the end.
struct handlers {
  struct sigaction sigint {}, kick{}, sigpipe{};
  handlers() {
    ::sigaction(kick_signal(), nullptr, &kick);
    ::sigaction(SIGPIPE, nullptr, &sigpipe);
    struct sigaction sa {};
    sa.sa_sigaction = note;
    sa.sa_flags = SA_SIGINFO;
    sigemptyset(&sa.sa_mask);
    ::sigaction(SIGINT, &sa, &sigint);
    blocking_calls_install();
  }
  ~handlers() {
    ::sigaction(SIGINT, &sigint, nullptr);
    ::sigaction(kick_signal(), &kick, nullptr);
    ::sigaction(SIGPIPE, &sigpipe, nullptr);
    interrupt_pending.store(false);
  }
};

bool kick_running() { return blocking_calls_kicking(); }

TEST(BlockingCall, APendingInterruptMakesNoCall) {
  handlers h;
  interrupt_pending.store(true);
  blocking_call b(0);
  EXPECT_TRUE(b.interrupted());
}

// Without the kick the read would wait for ever: the interrupt came before
// it started.
TEST(BlockingCall, AnInterruptBeforeTheCallWaitsEndsIt) {
  handlers h;
  silent_pipe p;
  char c;
  {
    blocking_call b(p.fd[0]);
    ASSERT_FALSE(b.interrupted());
    ::raise(SIGINT);
    EXPECT_TRUE(kick_running());
    errno = 0;
    EXPECT_EQ(::read(p.fd[0], &c, 1), -1);
    EXPECT_EQ(errno, EINTR);
  }
  EXPECT_FALSE(kick_running());
}

TEST(BlockingCall, WithoutAnInterruptTheCallGivesItsOwnResult) {
  handlers h;
  silent_pipe p;
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  char c = 0;
  blocking_call b(p.fd[0]);
  EXPECT_FALSE(b.interrupted());
  EXPECT_EQ(::read(p.fd[0], &c, 1), 1);
  EXPECT_EQ(c, 'x');
  EXPECT_FALSE(kick_running());
}

TEST(BlockingCall, AWriteToASocketWhosePeerHasGoneFails) {
  handlers h;
  int s[2];
  ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
  ::close(s[1]);
  {
    blocking_call b(s[0]);
    errno = 0;
    EXPECT_EQ(::write(s[0], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  ::close(s[0]);
}

// Where the descriptor written is not known (a flush of every stream, or
// no blocking call at all, as the flush when the process ends), a write
// to a socket whose peer has gone fails too, since no pipe has lost its
// reader.  It runs in a child that keeps only the standard descriptors: one
// that the test process inherited could be a pipe that has lost its reader.
void write_to_a_gone_peer(bool in_a_call) {
  ::closefrom(3);
  handlers h;
  int s[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) std::_Exit(3);
  ::close(s[1]);
  std::optional<blocking_call> every;
  if (in_a_call) every.emplace(-1);
  errno = 0;
  bool failed = ::write(s[0], "x", 1) == -1 && errno == EPIPE;
  std::_Exit(failed ? 0 : 4);
}

TEST(BlockingCallDeathTest, AWriteToASocketWhoseDescriptorIsNotKnownFails) {
  EXPECT_EXIT(write_to_a_gone_peer(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(write_to_a_gone_peer(false), ::testing::ExitedWithCode(0), "");
}

// SIGPIPE ends the process by default: from a write to a pipe whose reader
// has gone, with the descriptor known or not, and from raise, which is no
// write, even while a socket is written.
// written: 1 the pipe, 2 a socket, -1 not known.
void broken_pipe_ends(int written, bool raised) {
  handlers h;
  int p[2], s[2];
  if (::pipe(p) != 0 || ::socketpair(AF_UNIX, SOCK_STREAM, 0, s) != 0) std::_Exit(3);
  ::close(p[0]);
  blocking_call b(written == 1 ? p[1] : written == 2 ? s[0] : -1);
  if (raised) ::raise(SIGPIPE);
  else (void)::write(p[1], "x", 1);
  std::_Exit(4);
}

TEST(BlockingCallDeathTest, AWriteToAPipeWithoutReaderEndsByDefault) {
  EXPECT_EXIT(broken_pipe_ends(1, false), ::testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EXIT(broken_pipe_ends(-1, false), ::testing::KilledBySignal(SIGPIPE), "");
  EXPECT_EXIT(broken_pipe_ends(2, true), ::testing::KilledBySignal(SIGPIPE), "");
}

// A socket pair whose read on s[0] waits at most `seconds` (then fails
// with EAGAIN): a safety net, so that a test that a kick must end fails
// instead of waiting for ever.
struct bounded_socket_pair {
  int s[2] = {-1, -1};
  explicit bounded_socket_pair(int option, int seconds = 30) {
    EXPECT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, s), 0);
    timeval limit{seconds, 0};
    EXPECT_EQ(::setsockopt(s[0], SOL_SOCKET, option, &limit, sizeof limit), 0);
  }
  ~bounded_socket_pair() {
    ::close(s[0]);
    ::close(s[1]);
  }
};

// The kick's handler takes a real-time signal of its own; one that the
// timer does not send (raise, another process) keeps the action the
// process started with.  SIGALRM is left as it was.
void raise_kick_signal(void (*at_start)(int)) {
  ::signal(kick_signal(), at_start);
  handlers h;
  ::raise(kick_signal());
  std::_Exit(4);
}

TEST(BlockingCallDeathTest, AKickSignalNotFromTheTimerKeepsItsAction) {
  EXPECT_EXIT(raise_kick_signal(SIG_DFL), ::testing::KilledBySignal(kick_signal()), "");
  EXPECT_EXIT(raise_kick_signal(SIG_IGN), ::testing::ExitedWithCode(4), "");
}

// SIGALRM, ignored or at its default, is not vorn's: the installation
// leaves its action alone, and an interrupt still ends a call that had not
// started to wait.
void alarm_left_alone(void (*at_start)(int)) {
  ::signal(SIGALRM, at_start);
  handlers h;
  struct sigaction now {};
  ::sigaction(SIGALRM, nullptr, &now);
  if (now.sa_handler != at_start) std::_Exit(3);
  bounded_socket_pair p(SO_RCVTIMEO);
  char c;
  blocking_call b(p.s[0]);
  ::raise(SIGINT);
  std::_Exit(::read(p.s[0], &c, 1) == -1 && errno == EINTR ? 0 : 5);
}

TEST(BlockingCallDeathTest, SigalrmKeepsItsActionAndTheKickStillComes) {
  EXPECT_EXIT(alarm_left_alone(SIG_IGN), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(alarm_left_alone(SIG_DFL), ::testing::ExitedWithCode(0), "");
}

// Started with the kick's signal ignored or blocked, the process keeps it
// so but while the kick runs: one that another process sends then has no
// effect (it is discarded, or stays pending, also one that was pending
// since the start, though the kick unblocked the signal meanwhile), and yet
// an interrupt that comes before the read waits ends it.  A command started afterwards gets
// the mask the process started with.  SIGALRM, blocked too, stays blocked.
bool kick_signal_as_at_start(bool blocked) {
  sigset_t mask;
  struct sigaction now {};
  ::sigprocmask(SIG_SETMASK, nullptr, &mask);
  ::sigaction(kick_signal(), nullptr, &now);
  return blocked ? sigismember(&mask, kick_signal()) == 1 : now.sa_handler == SIG_IGN;
}

// How many of the kick's signals are pending (blocked), taken as they are
// counted.
int kick_signals_pending() {
  sigset_t one;
  sigemptyset(&one);
  sigaddset(&one, kick_signal());
  timespec now{0, 0};
  int n = 0;
  while (::sigtimedwait(&one, nullptr, &now) == kick_signal()) ++n;
  return n;
}

void kick_signal_left_as_at_start(bool blocked) {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGALRM);
  if (blocked) sigaddset(&signals, kick_signal());
  else ::signal(kick_signal(), SIG_IGN);
  ::sigprocmask(SIG_BLOCK, &signals, nullptr);
  ::raise(kick_signal());  // pending at start when blocked
  handlers h;
  if (!kick_signal_as_at_start(blocked)) std::_Exit(3);
  bounded_socket_pair p(SO_RCVTIMEO);
  char c;
  bool ended = false;
  {
    blocking_call b(p.s[0]);
    ::raise(kick_signal());  // not the timer's: no effect on the read below
    ::raise(SIGINT);
    errno = 0;
    ended = ::read(p.s[0], &c, 1) == -1 && errno == EINTR;
  }
  if (!ended) std::_Exit(4);
  if (!kick_signal_as_at_start(blocked)) std::_Exit(5);
  sigset_t now, child;
  ::sigprocmask(SIG_SETMASK, nullptr, &now);
  sigemptyset(&child);
  start_signals_for_child().add_to(&child);
  if (!sigismember(&now, SIGALRM) || sigismember(&child, kick_signal()) != (blocked ? 1 : 0)) std::_Exit(6);
  // Blocked, the one pending at start and the one raised are pending still,
  // though the kick unblocked the signal meanwhile.
  if (blocked && kick_signals_pending() != 2) std::_Exit(7);
  std::_Exit(0);
}

TEST(BlockingCallDeathTest, TheKickSignalStaysAsAtStartButWhileTheKickRuns) {
  EXPECT_EXIT(kick_signal_left_as_at_start(false), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(kick_signal_left_as_at_start(true), ::testing::ExitedWithCode(0), "");
}

// Where the kernel refuses the kick's timer (no signal may be queued:
// `ulimit -i 0`), calls that do not wait ask it for nothing; it is asked
// for when an interrupt needs it, once an interrupt.
void timer_refused() {
  rlimit limit{};
  ::getrlimit(RLIMIT_SIGPENDING, &limit);
  limit.rlim_cur = 0;
  if (::setrlimit(RLIMIT_SIGPENDING, &limit) != 0) std::_Exit(3);
  handlers h;
  silent_pipe p;
  for (int i = 0; i < 1000; ++i) {
    blocking_call b(p.fd[0]);
  }
  if (blocking_calls_timer_requests() != 0) std::_Exit(4);
  {
    blocking_call b(p.fd[0]);
    ::raise(SIGINT);
    if (kick_running()) std::_Exit(5);
  }
  interrupt_pending.store(false);
  for (int i = 0; i < 1000; ++i) {
    blocking_call b(p.fd[0]);
  }
  std::_Exit(blocking_calls_timer_requests() == 1 ? 0 : 6);
}

TEST(BlockingCallDeathTest, ARefusedTimerIsAskedForOnlyWhenAnInterruptNeedsIt) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  EXPECT_EXIT(timer_refused(), ::testing::ExitedWithCode(0), "");
}

// The flush of every stream as the run ends: an interrupt that came
// after the run's last step, before the flush began, ends it where it
// waits (a socket whose buffer is full; a pipe would wait the same), and
// the stream holds nothing more: the flush as the process ends has
// nothing to write, and the process ends at once.  Without an interrupt
// the flush writes what the streams hold.
void final_flush(bool interrupted) {
  handlers h;
  bounded_socket_pair p(SO_SNDTIMEO);
  while (::send(p.s[0], "0123456789abcdef", 16, MSG_DONTWAIT) > 0) {
  }
  FILE* f = ::fdopen(::dup(p.s[0]), "w");
  if (!f || std::fputs("x", f) == EOF) std::_Exit(3);
  if (!interrupted) {
    char drain[4096];
    while (::recv(p.s[1], drain, sizeof drain, MSG_DONTWAIT) > 0) {
    }
  }
  interrupt_pending.store(interrupted);
  blocking_calls_final_flush();
  bool dropped = std::ferror(f) && errno == EINTR;
  bool written = !std::ferror(f);
  bool empty = std::fflush(f) == 0;
  std::_Exit(!empty ? 4 : interrupted ? (dropped ? 0 : 5) : (written ? 0 : 6));
}

TEST(BlockingCallDeathTest, AnInterruptAfterTheLastStepEndsTheFinalFlush) {
  EXPECT_EXIT(final_flush(true), ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(final_flush(false), ::testing::ExitedWithCode(0), "");
}

// The wait for a process descriptor.

TEST(WaitReady, ReadyAndBadDescriptorsPassAtOnce) {
  silent_pipe p;
  EXPECT_EQ(wait_ready(-1, POLLIN), wait_result::ready);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::ready);
}

TEST(WaitReady, APendingInterruptEndsTheWaitBeforeItStarts) {
  silent_pipe p;
  interrupt_pending.store(true);
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::interrupted);
  interrupt_pending.store(false);
}

void note_only(int) { interrupt_pending.store(true); }

TEST(WaitReady, ASigintThatComesJustBeforeTheWaitEndsIt) {
  silent_pipe p;
  struct sigaction sa {}, before{};
  sa.sa_handler = note_only;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &sa, &before), 0);
  sigset_t sigint, mask;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::sigprocmask(SIG_BLOCK, &sigint, &mask);
  ::raise(SIGINT);  // held back: it arrives once the wait unblocks SIGINT
  EXPECT_FALSE(interrupt_pending.load());
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::interrupted);
  EXPECT_TRUE(interrupt_pending.load());
  sigset_t now;
  ::sigprocmask(SIG_SETMASK, &mask, &now);
  EXPECT_TRUE(sigismember(&now, SIGINT));  // the mask the caller had is back
  ::sigaction(SIGINT, &before, nullptr);
  interrupt_pending.store(false);
}

}  // namespace
