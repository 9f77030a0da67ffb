#include "builtins/wait_ready.h"

#include <signal.h>

#include <cerrno>

#include "core/machine/machine_state.h"
#include "support/errno_kept.h"
#include "support/signal_default.h"

namespace {

bool pending() { return interrupt_pending.load(std::memory_order_relaxed); }

}  // namespace

wait_result wait_ready(int fd, short events) {
  if (pending()) return wait_result::interrupted;
  if (fd < 0) return wait_result::ready;
  errno_kept kept;
  sigset_t sigint = signal_set_of(SIGINT), before;
  ::sigprocmask(SIG_BLOCK, &sigint, &before);
  sigset_t waiting = before;
  sigdelset(&waiting, SIGINT);
  // SIGINT is blocked from here until ppoll unblocks it: one that comes
  // after this test is taken inside the wait and ends it.
  wait_result r = wait_result::interrupted;
  if (!pending()) {
    pollfd p{fd, events, 0};
    int n = ::ppoll(&p, 1, nullptr, &waiting);
    if (n > 0 || errno != EINTR) r = wait_result::ready;
  }
  ::sigprocmask(SIG_SETMASK, &before, nullptr);
  return r;
}
