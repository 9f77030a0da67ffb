// Ending the process by a signal's default action from inside a handler.
#pragma once
#include <signal.h>

// Gives the signal its default action and raises it again: held back while
// its handler runs, it comes as the handler returns, with the effect it
// would have had without the handler (for the signals handled, the end of
// the process).  Async-signal-safe.
inline void signal_raise_by_default(int signal_number) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(signal_number, &dfl, nullptr);
  ::raise(signal_number);
}
