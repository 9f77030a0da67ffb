// Signals that vorn catches for its own ends (the kick that ends a waiting
// call, memory faults) but that another process, or the program's own
// raise, may send it too.
//
// Such a signal must have the effect it had as vorn started: a signal that
// was ignored then has no effect on any call, one that was blocked stays
// without effect, and one at its default action has that action.  So the
// state of each signal at start (ignored, blocked) is noted as vorn's
// handler goes in, the handler passes a signal that vorn did not cause to
// start_signal_pass, and the commands that vorn starts get these signals
// as vorn started with them (start_signals_for_child).
#pragma once
#include <signal.h>

// Notes the signal's state, then installs the handler (with SA_SIGINFO and
// the flags given) and, with `unblock`, unblocks the signal when it was
// blocked: a handler that must run whenever vorn causes the signal.  Once
// per signal (at most four); taken again after its handler was put back,
// its state is noted anew.
//
// A handler that vorn needs only outside the calls that wait (`in_waits`
// false: a memory fault's, for faults come from vorn's own work) is put
// aside while such a call runs when the signal was ignored at start
// (start_signals_put_aside): a signal that another process sends then ends no
// call, also none that the kernel never restarts (a lingering close, a
// poll).
void start_signal_take(int signal_number, void (*handler)(int, siginfo_t*, void*), int flags, bool unblock,
                       bool in_waits);

// Whether the signal was ignored when vorn started (false for one that was
// not taken).
bool start_signal_ignored(int signal_number);

// For a handler, on a signal that vorn did not cause: the effect it would
// have had without the handler.  None when it was ignored or blocked at
// start; otherwise its default action, which for the signals taken ends
// the process.  Async-signal-safe.
void start_signal_pass(int signal_number);

// Whether some signal taken with in_waits false was ignored at start;
// then start_signals_put_aside(true) ignores such signals again and
// start_signals_put_aside(false) puts their handlers back, around every
// call that may wait (builtins/blocking_call.h).
bool start_signals_aside_in_waits();
void start_signals_put_aside(bool aside);

// What a process that vorn starts (the command of `system`) inherits of the
// signals taken is what vorn started with.  While the scope lives, those
// that were ignored at start are ignored again (a caught signal gets its
// default action at exec, an ignored one stays ignored), so it must not
// span a moment when vorn needs its handlers (a blocking call).  add_to
// adds to the new process's mask those that were blocked at start.
class start_signals_for_child {
 public:
  start_signals_for_child();
  ~start_signals_for_child();
  start_signals_for_child(const start_signals_for_child&) = delete;
  start_signals_for_child& operator=(const start_signals_for_child&) = delete;
  void add_to(sigset_t* mask) const;
};
