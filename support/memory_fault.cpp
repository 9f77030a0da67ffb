#include "support/memory_fault.h"

#include <csignal>
#include <cstring>

#include "support/fdout.h"
#include "support/start_signals.h"

// The sanitizer build keeps the sanitizer's own report: no handler there.
#ifndef VORN_SANITIZE
namespace {

// A fault may come from a stack that has no room left, so the handler runs
// on a stack of its own.
alignas(16) char fault_stack[64 * 1024];

void on_memory_fault(int signal_number, siginfo_t* info, void*) {
  if (info->si_code <= 0) {
    // Sent by raise or kill, not by an access: the effect it had at start.
    start_signal_pass(signal_number, info);
    return;
  }
  fdout_last_line("vorn: memory fault\n");
}

}  // namespace
#endif

void memory_fault_install() {
#ifndef VORN_SANITIZE
  static bool installed = false;
  if (installed) return;
  installed = true;
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = fault_stack;
  ss.ss_size = sizeof fault_stack;
  sigaltstack(&ss, nullptr);
  // A fault never returns; a signal sent while a call waits, which
  // start_signal_pass may drop, must not end that call (SA_RESTART; and
  // one ignored or blocked at start is so again while a call waits).  One
  // that was blocked at start is unblocked for vorn's own work.
  start_signal_take(SIGSEGV, on_memory_fault, SA_ONSTACK | SA_RESTART, signal_use::always);
  start_signal_take(SIGBUS, on_memory_fault, SA_ONSTACK | SA_RESTART, signal_use::always);
#endif
}
