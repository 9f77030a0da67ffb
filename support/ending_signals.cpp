#include "support/ending_signals.h"

#include <signal.h>

#include "support/signal_default.h"

namespace {

// The signals below the real-time ones whose default action ends the
// process, with a core dump or without, less those that have handlers of
// their own.
constexpr int ending_signals[] = {
    SIGHUP,  SIGQUIT,   SIGILL,  SIGTRAP, SIGABRT, SIGFPE,    SIGUSR1, SIGUSR2, SIGALRM,
    SIGTERM, SIGSTKFLT, SIGXCPU, SIGXFSZ, SIGIO,   SIGVTALRM, SIGPROF, SIGPWR,  SIGSYS,
};

void on_ending_signal(int signal_number) { signal_raise_by_default(signal_number); }

// Only a signal at its default action.  The handler runs on the memory
// fault's stack where there is one, so that a signal that comes as the
// native stack runs out still ends the process by itself rather than as a
// memory fault.  It ends the process as it returns, so whether a call that
// it came in would have gone on makes no difference.
void take(int signal_number) {
  struct sigaction now {};
  if (::sigaction(signal_number, nullptr, &now) != 0) return;
  if ((now.sa_flags & SA_SIGINFO) || now.sa_handler != SIG_DFL) return;
  struct sigaction ours = signal_plain_action(on_ending_signal);
  ours.sa_flags = SA_ONSTACK;
  ::sigaction(signal_number, &ours, nullptr);
}

}  // namespace

void ending_signals_install() {
  for (int signal_number : ending_signals) take(signal_number);
  for (int signal_number = SIGRTMIN; signal_number <= SIGRTMAX; ++signal_number) take(signal_number);
}
