#include "driver/interrupt.h"

#include <csignal>
#include <cstdlib>

#include "builtins/blocking_call.h"
#include "driver/banner.h"
#include "core/terms/definitions.h"
#include "core/machine/machine.h"
#include "core/terms/shapes.h"
#include "support/fdout.h"
#include "support/platform.h"
#include "support/signal_default.h"

// A terminal's interrupt comes from the kernel (SI_KERNEL); one that a
// process sends, with kill or raise, carries that process's code.
void interrupt_note(int, siginfo_t* info, void* context) {
  interrupt_from_terminal.store(info && info->si_code == SI_KERNEL);
  interrupt_pending.store(true);
  blocking_calls_note_interrupt(context);
}

void on_interrupt() {
  interrupt_pending.store(false);
  // A second interrupt ends the process by SIGINT's default action: from
  // here on every trace record is written at once, the held ones first.
  bug_note_hold(0);
  // Descriptor 2 may be closed by the program: its lines are dropped then.
  bool say = fdout_is_open(fdout_stderr);
  if (say) fdout_put_text(fdout_stderr, "\n");
  if (cellmap_node* shut = definitions_get().find(str_from_text("shut"))) {
    value result = eval(shut->val);
    if (say && (!leaf_has_tag(result.c, tags::identity))) {
      fdout_put_str(fdout_stderr, banner_head(str_from_text("after")));
      fdout_put_text(fdout_stderr, " <say> The shut function did not return I after SIGHUP.\n");
    }
  }
  std::exit(exit_status_of_code(1));
}

// Installed once: after the first interrupt, SIGINT has its default effect
// again.  System calls are not restarted, so a blocking built-in returns and
// the interrupt is taken at the next step (builtins/blocking_call.h).  A
// SIGINT that is ignored when vorn starts (a script's background job
// without job control) stays ignored, as the shells leave it.
void interrupt_install() {
  set_interrupt_procedure(on_interrupt);
  blocking_calls_install();
  struct sigaction now {};
  if (sigaction(SIGINT, nullptr, &now) == 0 && now.sa_handler == SIG_IGN) return;
  struct sigaction note = signal_info_action(interrupt_note, SA_RESETHAND);
  sigaction(SIGINT, &note, nullptr);
}
