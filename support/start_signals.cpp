#include "support/start_signals.h"

#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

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

// A signal that vorn needs at every moment of its own work, ignored or
// blocked at start: so again while a call waits, and for the commands that
// vorn starts.
bool put_aside_in_waits(const taken_signal& t) { return (t.ignored || t.blocked) && t.use == signal_use::always; }

bool any_put_aside() {
  for (int i = 0; i < taken_count; ++i)
    if (put_aside_in_waits(taken[i])) return true;
  return false;
}

// Those of them that were ignored at start: ignored (aside), or given
// their handlers back.
void set_ignored_again(bool aside) {
  struct sigaction ignore = signal_plain_action(SIG_IGN);
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].use == signal_use::always && taken[i].ignored)
      ::sigaction(taken[i].number, aside ? &ignore : &taken[i].handler, nullptr);
}

// Those of them that were blocked at start: blocked (aside), or unblocked.
void set_blocked_again(bool aside) {
  sigset_t set;
  sigemptyset(&set);
  bool any = false;
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].use == signal_use::always && taken[i].blocked) {
      sigaddset(&set, taken[i].number);
      any = true;
    }
  if (any) ::sigprocmask(aside ? SIG_BLOCK : SIG_UNBLOCK, &set, nullptr);
}

// An on-demand signal that was ignored or blocked at start stays so until
// it is armed.
bool left_as_at_start(const taken_signal& t) { return t.use == signal_use::on_demand && (t.ignored || t.blocked); }

void set_mask(int how, int signal_number) {
  sigset_t one = signal_set_of(signal_number);
  ::sigprocmask(how, &one, nullptr);
}

// The signals that the handler of an armed on-demand signal, blocked at
// start, took without cause: one pending since vorn started, or sent while
// it was armed.  The handler writes them in order; they are read once the
// signal is blocked again, when no handler can add one.
constexpr int most_kept = 32;
siginfo_t kept[most_kept];
volatile sig_atomic_t kept_count = 0;

void keep(const siginfo_t* info) {
  if (!info || kept_count == most_kept) return;
  kept[kept_count] = *info;
  kept_count = kept_count + 1;
}

// Queues a kept signal again, with what it carried: for the thread when
// it was sent to the thread (raise, tgkill), else for the process.  The
// kernel lets a process queue any code to itself.  Where it refuses to
// queue what a real-time signal carries (no signal may be queued: `ulimit
// -i`), the signal is made pending without it, as kill makes it.
void queue_again(siginfo_t info) {
  long queued = info.si_code == SI_TKILL
                    ? ::syscall(SYS_rt_tgsigqueueinfo, ::getpid(), ::gettid(), info.si_signo, &info)
                    : ::syscall(SYS_rt_sigqueueinfo, ::getpid(), info.si_signo, &info);
  if (queued != 0) ::kill(::getpid(), info.si_signo);
}

void queue_kept_again(int signal_number) {
  errno_kept saved;
  for (int i = 0; i < kept_count; ++i)
    if (kept[i].si_signo == signal_number) queue_again(kept[i]);
  kept_count = 0;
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
  // A fault's signal that stayed blocked would end the process without a
  // word.  One that was pending since vorn started comes at once, and has
  // no effect.
  if (t.use == signal_use::always && t.blocked) set_mask(SIG_UNBLOCK, signal_number);
}

void start_signal_pass(int signal_number, const siginfo_t* info) {
  const taken_signal* t = find(signal_number);
  if (t && t->blocked && t->use == signal_use::on_demand) keep(info);
  if (t && (t->ignored || t->blocked)) return;
  errno_kept saved;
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
  // Ignoring a signal drops those pending: the kept ones are queued after.
  if (t->ignored) {
    struct sigaction ignore = signal_plain_action(SIG_IGN);
    ::sigaction(signal_number, &ignore, nullptr);
  }
  if (t->blocked) queue_kept_again(signal_number);
}

// The handlers go back before the mask: a signal that another process sent
// while the call waited, held back by the mask, comes to its handler, which
// drops it.
start_signals_aside::start_signals_aside(bool wanted) : on_(wanted && any_put_aside()) {
  if (!on_) return;
  set_ignored_again(true);
  set_blocked_again(true);
}

start_signals_aside::~start_signals_aside() {
  if (!on_) return;
  set_ignored_again(false);
  set_blocked_again(false);
}

// The mask of the new process is set apart (add_to); on-demand signals are
// as at start already (none is armed outside a call that waits).
void start_signals_for_child::set(bool as_at_start) { set_ignored_again(as_at_start); }

void start_signals_for_child::add_to(sigset_t* mask) const {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].blocked) sigaddset(mask, taken[i].number);
}
