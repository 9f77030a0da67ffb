#include "support/start_signals.h"

#include <cerrno>

#include "support/signal_default.h"

namespace {

struct taken_signal {
  int number;
  struct sigaction handler;
  bool ignored;   // at start
  bool blocked;   // at start
  bool in_waits;  // the handler stays while a call waits
};

constexpr int most_taken = 4;
taken_signal taken[most_taken];
volatile sig_atomic_t taken_count = 0;
bool aside_in_waits = false;

const taken_signal* find(int signal_number) {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].number == signal_number) return &taken[i];
  return nullptr;
}

}  // namespace

void start_signal_take(int signal_number, void (*handler)(int, siginfo_t*, void*), int flags, bool unblock,
                       bool in_waits) {
  struct sigaction now {};
  if (::sigaction(signal_number, nullptr, &now) != 0) return;
  bool ours = (now.sa_flags & SA_SIGINFO) && now.sa_sigaction == handler;
  const taken_signal* known = find(signal_number);
  if (ours && known) return;
  if (!known && taken_count == most_taken) return;
  // A signal taken before whose handler was put back since (as tests do)
  // is noted anew.
  taken_signal& t = known ? taken[known - taken] : taken[taken_count];
  t.number = signal_number;
  t.ignored = now.sa_handler == SIG_IGN;
  sigset_t mask;
  t.blocked = ::sigprocmask(SIG_SETMASK, nullptr, &mask) == 0 && sigismember(&mask, signal_number) == 1;
  t.in_waits = in_waits;
  t.handler.sa_sigaction = handler;
  t.handler.sa_flags = flags | SA_SIGINFO;
  sigemptyset(&t.handler.sa_mask);
  // Counted before the handler goes in: a signal that comes at once finds
  // its state.
  if (!known) taken_count = taken_count + 1;
  ::sigaction(signal_number, &t.handler, nullptr);
  aside_in_waits = false;
  for (int i = 0; i < taken_count; ++i) aside_in_waits = aside_in_waits || (taken[i].ignored && !taken[i].in_waits);
  if (unblock && t.blocked) {
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, signal_number);
    ::sigprocmask(SIG_UNBLOCK, &one, nullptr);
  }
}

bool start_signal_ignored(int signal_number) {
  const taken_signal* t = find(signal_number);
  return t && t->ignored;
}

void start_signal_pass(int signal_number) {
  const taken_signal* t = find(signal_number);
  if (t && (t->ignored || t->blocked)) return;
  int saved = errno;
  signal_raise_by_default(signal_number);
  errno = saved;
}

bool start_signals_aside_in_waits() { return aside_in_waits; }

void start_signals_put_aside(bool aside) {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].ignored && !taken[i].in_waits) ::sigaction(taken[i].number, aside ? &ignore : &taken[i].handler, nullptr);
}

start_signals_for_child::start_signals_for_child() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].ignored) ::sigaction(taken[i].number, &ignore, nullptr);
}

start_signals_for_child::~start_signals_for_child() {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].ignored) ::sigaction(taken[i].number, &taken[i].handler, nullptr);
}

void start_signals_for_child::add_to(sigset_t* mask) const {
  for (int i = 0; i < taken_count; ++i)
    if (taken[i].blocked) sigaddset(mask, taken[i].number);
}
