#include "support/memory_fault.h"

#include <csignal>
#include <cstring>

#ifdef VORN_SANITIZE
#include <sys/syscall.h>
#include <unistd.h>
#endif

#include "support/fdout.h"
#include "support/native_stack.h"
#include "support/signal_default.h"
#include "support/start_signals.h"

namespace {

#ifdef VORN_SANITIZE
// The sanitizer installs its own handler for the two signals as the process
// starts, over whatever action they had: one that was ignored at start is
// noted first (memory_fault_note_start), and the sanitizer's action is kept
// for the faults.
struct fault_signal {
  int number;
  bool ignored_at_start;
  struct sigaction sanitizer_action;
};
fault_signal fault_signals[] = {{SIGSEGV, false, {}}, {SIGBUS, false, {}}};

// A real fault goes to the sanitizer: its action is put back, and as the
// handler returns the access faults again, now under that action, which
// writes the sanitizer's report.
void on_fault(int signal_number, const void*) {
  for (const fault_signal& f : fault_signals)
    if (f.number == signal_number) ::sigaction(signal_number, &f.sanitizer_action, nullptr);
}
#else
// A fault may come from a stack that has no room left, so the handler runs
// on a stack of its own.  (The sanitizer build has the sanitizer's.)
alignas(16) char fault_stack[64 * 1024];

// The main thread's stack that cannot grow for want of address space is
// memory running out, as an allocation that fails.
void on_fault(int, const void* address) {
  fdout_last_line(native_stack_growth_failed(address) ? "vorn: out of memory\n" : "vorn: memory fault\n");
}

void use_fault_stack() {
  stack_t ss;
  std::memset(&ss, 0, sizeof ss);
  ss.ss_sp = fault_stack;
  ss.ss_size = sizeof fault_stack;
  sigaltstack(&ss, nullptr);
}
#endif

void on_memory_fault(int signal_number, siginfo_t* info, void*) {
  if (info->si_code <= 0) {
    // Sent by raise or kill, not by an access: the effect it had at start.
    start_signal_pass(signal_number, info);
    return;
  }
  on_fault(signal_number, info->si_addr);
}

}  // namespace

#ifdef VORN_SANITIZE
// Runs before the sanitizer has set up anything, so it touches nothing that
// the sanitizer checks, and asks the kernel itself.
__attribute__((no_sanitize("address", "undefined"))) void memory_fault_note_start() {
  static bool noted = false;
  if (noted) return;
  noted = true;
  struct {
    void (*handler)(int);
    unsigned long flags;
    void (*restorer)();
    unsigned long mask;
  } now;
  for (fault_signal& f : fault_signals)
    f.ignored_at_start = ::syscall(SYS_rt_sigaction, f.number, nullptr, &now, sizeof now.mask) == 0 &&
                         now.handler == SIG_IGN;
}
#endif

void memory_fault_install() {
  static bool installed = false;
  if (installed) return;
  installed = true;
#ifdef VORN_SANITIZE
  // The signals as they were at start, for start_signal_take to note.
  struct sigaction ignore = signal_plain_action(SIG_IGN);
  for (fault_signal& f : fault_signals) {
    ::sigaction(f.number, nullptr, &f.sanitizer_action);
    if (f.ignored_at_start) ::sigaction(f.number, &ignore, nullptr);
  }
#else
  use_fault_stack();
  native_stack_find();
#endif
  // A fault ends the process; a signal sent while a call waits, which
  // start_signal_pass may drop, must not end that call (SA_RESTART; and
  // one ignored or blocked at start is so again while a call waits).  One
  // that was blocked at start is unblocked for vorn's own work.
  start_signal_take(SIGSEGV, on_memory_fault, SA_ONSTACK | SA_RESTART, signal_use::always);
  start_signal_take(SIGBUS, on_memory_fault, SA_ONSTACK | SA_RESTART, signal_use::always);
}
