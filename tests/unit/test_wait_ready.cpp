// Waiting for a process descriptor: a bad descriptor is ready at once, a
// pending interrupt ends the wait before it starts, and a SIGINT that comes
// after the last test of the note (here: held back while SIGINT is blocked,
// so that it can only arrive inside the wait) ends the wait instead of
// being lost.
#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include "builtins/wait_ready.h"
#include "core/machine/machine.h"

namespace {

// A pipe whose write end stays open: its read end is silent.
struct silent_pipe {
  int fd[2];
  silent_pipe() { EXPECT_EQ(::pipe(fd), 0); }
  ~silent_pipe() {
    ::close(fd[0]);
    ::close(fd[1]);
  }
};

TEST(WaitReady, ReadyAndBadDescriptorsPassAtOnce) {
  silent_pipe p;
  EXPECT_EQ(wait_ready(-1, POLLIN), wait_result::ready);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::ready);
}

TEST(WaitReady, APendingInterruptEndsTheWaitBeforeItStarts) {
  silent_pipe p;
  interrupt_pending.store(true);
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::interrupted);
  interrupt_pending.store(false);
}

void note(int) { interrupt_pending.store(true); }

TEST(WaitReady, ASigintThatComesJustBeforeTheWaitEndsIt) {
  silent_pipe p;
  struct sigaction sa {}, before{};
  sa.sa_handler = note;
  sigemptyset(&sa.sa_mask);
  ASSERT_EQ(::sigaction(SIGINT, &sa, &before), 0);
  sigset_t sigint, mask;
  sigemptyset(&sigint);
  sigaddset(&sigint, SIGINT);
  ::sigprocmask(SIG_BLOCK, &sigint, &mask);
  ::raise(SIGINT);  // held back: it arrives once the wait unblocks SIGINT
  EXPECT_FALSE(interrupt_pending.load());
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::interrupted);
  EXPECT_TRUE(interrupt_pending.load());
  sigset_t now;
  ::sigprocmask(SIG_SETMASK, &mask, &now);
  EXPECT_TRUE(sigismember(&now, SIGINT));  // the mask the caller had is back
  ::sigaction(SIGINT, &before, nullptr);
  interrupt_pending.store(false);
}

}  // namespace
