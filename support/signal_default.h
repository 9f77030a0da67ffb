// Plain signal actions, and ending the process by a signal's default action
// from inside a handler.
#pragma once
#include <signal.h>

#include "support/fdout.h"

// The action of `handler` (SIG_DFL, SIG_IGN or a plain function), with no
// flags and nothing blocked while it runs.
inline struct sigaction signal_plain_action(void (*handler)(int)) {
  struct sigaction sa {};
  sa.sa_handler = handler;
  sigemptyset(&sa.sa_mask);
  return sa;
}

// The action of a handler that takes the signal's information
// (SA_SIGINFO), with the flags given and nothing blocked while it runs.
inline struct sigaction signal_info_action(void (*handler)(int, siginfo_t*, void*), int flags) {
  struct sigaction sa {};
  sa.sa_sigaction = handler;
  sa.sa_flags = flags | SA_SIGINFO;
  sigemptyset(&sa.sa_mask);
  return sa;
}

// The set that holds the one signal.
inline sigset_t signal_set_of(int signal_number) {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal_number);
  return set;
}

// Gives the signal its default action and raises it again: held back while
// its handler runs, it comes as the handler returns, with the effect it
// would have had without the handler (for the signals handled, the end of
// the process), after the trace records held back are written.
// Async-signal-safe.
inline void signal_raise_by_default(int signal_number) {
  bug_note_flush();
  struct sigaction dfl = signal_plain_action(SIG_DFL);
  ::sigaction(signal_number, &dfl, nullptr);
  ::raise(signal_number);
}
