// Blocking calls that an interrupt ends.
//
// SIGINT only notes the interrupt (core/machine/machine_state.h) and is not
// restarted, so a call that is already waiting when it comes fails with
// EINTR, and the machine takes the interrupt as the built-in returns.  One
// that comes between the machine's last test of the note and the moment
// the call starts to wait would be lost: the call would wait for ever.  So
// a built-in that may wait makes its call inside a blocking_call scope:
//
//   blocking_call b(fd);
//   if (b.interrupted()) return failed;   // an interrupt is pending: no call
//   return ::read(fd, ...);
//
// The scope marks the call as one that may wait; an interrupt that comes
// while it is marked also starts a kick, a timer whose signal (not
// restarted) comes again and again until the scope ends, so the call,
// whenever it starts to wait, fails with EINTR at once.  The call itself is
// the C library's own, so it gives what C gives: it waits only where C
// waits, and fails at once where C fails at once.  A stream call that
// writes or reads many times (fwrite, fgets) ends at the first of its
// system calls that the interrupt or the kick ends.
//
// The scope also knows the descriptor the call writes to: a socket never
// ends the run by SIGPIPE, whatever built-in writes to it (the call fails
// with EPIPE instead), while a pipe ends it as usual.  Where the descriptor
// is not known (a flush of every stream, the flush as the process ends),
// SIGPIPE ends the run when a pipe has lost its reader, and only then.
#pragma once
#include <signal.h>

#include <cerrno>
#include <cstdio>

#include "support/start_signals.h"

class blocking_call {
 public:
  // fd: the descriptor the call reads or writes, -1 when it is not known
  // (a flush of every stream).
  explicit blocking_call(int fd);
  ~blocking_call();
  blocking_call(const blocking_call&) = delete;
  blocking_call& operator=(const blocking_call&) = delete;

  // Whether an interrupt is pending as the scope begins: make no call then
  // (the machine takes the interrupt as the built-in returns).
  bool interrupted() const { return pending_at_start_; }

 private:
  int outer_fd_;
  bool outer_;
  bool pending_at_start_;
  start_signals_aside aside_;  // signals ignored at start, ignored again
};

// A call that may wait: call() inside a scope for descriptor fd, or
// `none`, and no call, when an interrupt is pending.
template <class R, class Call>
R blocking_call_or(int fd, R none, Call call) {
  blocking_call b(fd);
  return b.interrupted() ? none : call();
}

// The same for a system call, which fails with -1 and EINTR when an
// interrupt ends it: a pending interrupt gives that failure, and no call.
template <class Call>
auto blocking_system_call(int fd, Call call) -> decltype(call()) {
  blocking_call b(fd);
  if (!b.interrupted()) return call();
  errno = EINTR;
  return -1;
}

// The same for a call on a stream: its descriptor, or every stream's (not
// known) for a null stream.
template <class R, class Call>
R blocking_stream_call(FILE* f, R none, Call call) {
  return blocking_call_or(f ? ::fileno(f) : -1, none, call);
}

// Installs the kick's handler, and, when SIGPIPE has its default action,
// the handler that spares sockets.  The kick's signal is a real-time
// signal of vorn's own (kick_signal), sent by a timer of vorn's own, which
// is asked for only when an interrupt needs it; when the process started
// with the signal ignored or blocked, it stays so but while the kick runs,
// and one that the timer does not send has the effect it had at start (one
// pending and blocked stays pending: support/start_signals.h).  SIGALRM
// and every other signal keep the action and the mask the process started
// with.  Run once at start-up, by the driver.
void blocking_calls_install();
int kick_signal();
// Whether the kick is running, and how many times the kernel was asked for
// its timer (for tests).
bool blocking_calls_kicking();
int blocking_calls_timer_requests();

// Flushes every stream as the run ends, after its last step, when an
// interrupt is no longer taken.  An interrupt that is pending or comes
// before the flush ends ends it wherever it waits (on a full pipe): its
// writes fail, and the C library drops what they held, so that the process
// ends at once with the run's own status.
void blocking_calls_final_flush();

// Called by the SIGINT handler after it notes the interrupt, with its
// third argument (null elsewhere): starts the kick when a blocking call is
// in progress.  Async-signal-safe.
void blocking_calls_note_interrupt(void* context);
