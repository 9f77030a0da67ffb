#include "support/start_signals.h"

#include <ucontext.h>

#include "support/errno_kept.h"
#include "support/signal_default.h"

namespace {

struct taken_signal {
  int number;
  struct sigaction handler;
  signal_use use;
  bool ignored;  // at start
  bool blocked;  // at start
};

constexpr int most_taken = 4;
taken_signal taken[most_taken];
volatile sig_atomic_t taken_count = 0;

taken_signal* find(int signal_number) {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].number == signal_number) return &taken[i];
  return nullptr;
}

// A signal that vorn needs at every moment, ignored at start: ignored again
// while a call waits, and for the commands that vorn starts.
bool put_aside_in_waits(const taken_signal& t) { return t.use == signal_use::always && t.ignored; }

bool any_put_aside() {
  for (int i = 0; i < taken_count; ++i)
    if (put_aside_in_waits(taken[i])) return true;
  return false;
}

void put_aside(bool aside) {
  struct sigaction ignore = signal_plain_action(SIG_IGN);
  for (int i = 0; i < taken_count; ++i)
    if (put_aside_in_waits(taken[i])) ::sigaction(taken[i].number, aside ? &ignore : &taken[i].handler, nullptr);
}

// An on-demand signal that was ignored or blocked at start stays so until
// it is armed.
bool left_as_at_start(const taken_signal& t) { return t.use == signal_use::on_demand && (t.ignored || t.blocked); }

void set_mask(int how, int signal_number) {
  sigset_t one = signal_set_of(signal_number);
  ::sigprocmask(how, &one, nullptr);
}

}  // namespace

void start_signal_take(int signal_number, void (*handler)(int, siginfo_t*, void*), int flags, signal_use use) {
  struct sigaction now {};
  if (::sigaction(signal_number, nullptr, &now) != 0) return;
  bool ours = (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == handler;
  taken_signal* known = find(signal_number);
  if (ours && known) return;
  if (!known && taken_count == most_taken) return;
  taken_signal& t = known ? *known : taken[taken_count];
  t.number = signal_number;
  t.use = use;
  t.ignored = now.sa_handler == SIG_IGN;
  sigset_t mask;
  t.blocked = ::sigprocmask(SIG_SETMASK, nullptr, &mask) == 0 && sigismember(&mask, signal_number) == 1;
  t.handler = signal_info_action(handler, flags);
  // Counted before the handler goes in: a signal that comes at once finds
  // its state.
  if (!known) taken_count = taken_count + 1;
  // An on-demand signal that was ignored gets its handler when it is armed;
  // one that was blocked has it from now on, and stays blocked.
  if (!(t.use == signal_use::on_demand && t.ignored)) ::sigaction(signal_number, &t.handler, nullptr);
}

void start_signal_pass(int signal_number) {
  const taken_signal* t = find(signal_number);
  if (t && (t->ignored || t->blocked)) return;
  errno_kept kept;
  signal_raise_by_default(signal_number);
}

void start_signal_arm(int signal_number, void* context) {
  const taken_signal* t = find(signal_number);
  if (!t || !left_as_at_start(*t)) return;
  if (t->ignored) ::sigaction(signal_number, &t->handler, nullptr);
  if (!t->blocked) return;
  if (context) sigdelset(&static_cast<ucontext_t*>(context)->uc_sigmask, signal_number);
  else set_mask(SIG_UNBLOCK, signal_number);
}

void start_signal_disarm(int signal_number) {
  const taken_signal* t = find(signal_number);
  if (!t || !left_as_at_start(*t)) return;
  if (t->blocked) set_mask(SIG_BLOCK, signal_number);
  if (t->ignored) {
    struct sigaction ignore = signal_plain_action(SIG_IGN);
    ::sigaction(signal_number, &ignore, nullptr);
  }
}

start_signals_aside::start_signals_aside(bool wanted) : on_(wanted && any_put_aside()) {
  if (on_) put_aside(true);
}

start_signals_aside::~start_signals_aside() {
  if (on_) put_aside(false);
}

// The signals put aside in waits are those that differ from what vorn
// started with; on-demand signals are as at start already (none is armed
// outside a call that waits).
void start_signals_for_child::set(bool as_at_start) { put_aside(as_at_start); }

void start_signals_for_child::add_to(sigset_t* mask) const {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].blocked) sigaddset(mask, taken[i].number);
}
