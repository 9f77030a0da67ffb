// Signals that vorn catches for its own ends (the kick that ends a waiting
// call, memory faults) but that another process, or the program's own
// raise, may send it too.
//
// Such a signal must have the effect it had as vorn started: a signal that
// was ignored then has no effect on any call, one that was blocked stays
// without effect (and pending, where vorn can keep it so), and one at its
// default action has that action.  So the state of each signal at start
// (ignored, blocked) is noted as vorn takes it, the handler passes a
// signal that vorn did not cause to start_signal_pass, and the commands
// that vorn starts get these signals as vorn started with them
// (start_signals_for_child).
#pragma once
#include <signal.h>

// How vorn uses a signal that it takes.
enum class signal_use {
  // Its handler must be in place, and the signal unblocked, at every moment
  // of vorn's own work: a memory fault may come from any of it, and the
  // kernel ends a process whose fault's signal is blocked or ignored
  // without running a handler.  When the signal was ignored or blocked at
  // start, it is so again while a call waits (start_signals_aside), so that
  // one that another process sends ends no call, not even one that the
  // kernel never restarts (a lingering close, a poll).
  always,
  // Its handler is needed only while vorn arms it (the kick, after an
  // interrupt).  A signal at its default action at start has its handler
  // from the start (which passes one that vorn did not cause); one that
  // was ignored or blocked stays so until start_signal_arm, and again from
  // start_signal_disarm on.
  on_demand,
};

// Notes the signal's state and installs the handler (with SA_SIGINFO and
// the flags given) as `use` says; a signal for use `always` that was
// blocked is unblocked.  Once per signal (at most four); taken again after
// its handler was put back (as tests do), its state is noted anew.
void start_signal_take(int signal_number, void (*handler)(int, siginfo_t*, void*), int flags, signal_use use);

// For a handler, on a signal that vorn did not cause (`info` the handler's
// second argument): the effect it would have had without the handler.
// None when it was ignored or blocked at start: an on-demand signal that
// was blocked is kept, and queued again, pending, as start_signal_disarm
// blocks it again (up to 32 of them while it is armed; the rest are
// dropped), while one for use `always` is dropped.  Otherwise its default
// action, which for the signals taken ends the process.
// Async-signal-safe.
void start_signal_pass(int signal_number, const siginfo_t* info);

// Arms an on-demand signal: installs its handler when it was ignored at
// start, and unblocks it when it was blocked: inside a signal handler,
// whose third argument is `context`, from the moment that handler returns
// (a change of the mask made in the handler itself would be undone then);
// elsewhere (`context` null) at once.  Async-signal-safe.
void start_signal_arm(int signal_number, void* context);
// Puts an on-demand signal back as it was at start once its use is over:
// ignored, or blocked, again, with the signals of that number that the
// handler kept pending again.
void start_signal_disarm(int signal_number);

// While it lives (and when `wanted`), the signals taken for use `always`
// that were ignored or blocked at start are so again; nothing when there
// are none.  Around every call that may wait (builtins/blocking_call.h,
// the wait for the command of `system`).  A real memory fault in such a
// call then ends the process by its signal, as it ends a C program that
// ignores or blocks it.
class start_signals_aside {
 public:
  explicit start_signals_aside(bool wanted = true);
  ~start_signals_aside();
  start_signals_aside(const start_signals_aside&) = delete;
  start_signals_aside& operator=(const start_signals_aside&) = delete;

 private:
  bool on_;
};

// What a process that vorn starts (the command of `system`) inherits of the
// signals taken is what vorn started with.  While the scope lives, those
// that were ignored at start are ignored again (a caught signal gets its
// default action at exec, an ignored one stays ignored), so it must not
// span a moment when vorn needs its handlers (a blocking call).  add_to
// adds to the new process's mask those that were blocked at start.
class start_signals_for_child {
 public:
  start_signals_for_child() { set(true); }
  ~start_signals_for_child() { set(false); }
  start_signals_for_child(const start_signals_for_child&) = delete;
  start_signals_for_child& operator=(const start_signals_for_child&) = delete;
  void add_to(sigset_t* mask) const;

 private:
  static void set(bool as_at_start);
};
