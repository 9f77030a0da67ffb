#include "support/memory_fault.h"

#include <csignal>
#include <cstring>

#include "support/fdout.h"
#include "support/signal_default.h"

// The sanitizer build keeps the sanitizer's own report: no handler there.
#ifndef VORN_SANITIZE
namespace {

// A fault may come from a stack that has no room left, so the handler runs
// on a stack of its own.
alignas(16) char fault_stack[64 * 1024];

void on_memory_fault(int signal_number, siginfo_t* info, void*) {
  if (info->si_code <= 0) {
    // Sent by raise or kill, not by an access: the default action.
    signal_raise_by_default(signal_number);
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
  struct sigaction sa;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_sigaction = on_memory_fault;
  sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGSEGV, &sa, nullptr);
  sigaction(SIGBUS, &sa, nullptr);
#endif
}
