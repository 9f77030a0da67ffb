// Waiting before a blocking call: ready descriptors and streams pass at
// once, a pending interrupt ends the wait before it starts, and a SIGINT
// that comes after the last test of the note (here: held back while SIGINT
// is blocked, so that it can only arrive inside the wait) ends the wait
// instead of being lost.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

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

TEST(WaitReady, DescriptorsThatCannotWaitAreReadyAtOnce) {
  silent_pipe p;
  EXPECT_EQ(wait_ready(-1, POLLIN), wait_result::ready);
  EXPECT_EQ(wait_ready(p.fd[1], POLLIN), wait_result::ready);  // opened for writing only
  EXPECT_EQ(wait_ready(p.fd[1], POLLOUT), wait_result::ready);
  ASSERT_EQ(::write(p.fd[1], "x", 1), 1);
  EXPECT_EQ(wait_ready(p.fd[0], POLLIN), wait_result::ready);
  silent_pipe q;
  ::fcntl(q.fd[0], F_SETFL, O_NONBLOCK);
  EXPECT_EQ(wait_ready(q.fd[0], POLLIN), wait_result::ready);  // the call answers EAGAIN itself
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

TEST(WaitReady, ASocketsTimeOutBoundsTheWait) {
  int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  ASSERT_GE(s, 0);
  timeval t{0, 1000};
  ASSERT_EQ(::setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &t, sizeof t), 0);
  EXPECT_EQ(wait_ready(s, POLLIN), wait_result::timed_out);
  ::close(s);
}

TEST(WaitReady, AStreamWithBufferedBytesIsReady) {
  silent_pipe p;
  ASSERT_EQ(::write(p.fd[1], "ab", 2), 2);
  FILE* f = ::fdopen(::dup(p.fd[0]), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(stream_may_wait(f));
  EXPECT_EQ(std::fgetc(f), 'a');
  EXPECT_EQ(stream_buffered(f), 1u);
  interrupt_pending.store(true);
  EXPECT_EQ(wait_stream(f), wait_result::interrupted);  // the note comes first
  interrupt_pending.store(false);
  EXPECT_EQ(wait_stream(f), wait_result::ready);  // "b" is buffered; the pipe is silent
  EXPECT_EQ(std::fgetc(f), 'b');
  EXPECT_EQ(stream_buffered(f), 0u);
  interrupt_pending.store(true);
  EXPECT_EQ(wait_stream(f), wait_result::interrupted);
  interrupt_pending.store(false);
  std::fclose(f);
}

// fgets and fread ask nothing of the descriptor when the buffer serves
// them whole.
TEST(WaitReady, ABufferServesAReadOfWhatItHolds) {
  silent_pipe p;
  ASSERT_EQ(::write(p.fd[1], "ab\ncd", 5), 5);
  FILE* f = ::fdopen(::dup(p.fd[0]), "r");
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(stream_serves(f, 1, -1));  // nothing read yet
  EXPECT_EQ(std::fgetc(f), 'a');
  EXPECT_TRUE(stream_serves(f, 4, -1));
  EXPECT_FALSE(stream_serves(f, 5, -1));
  EXPECT_TRUE(stream_serves(f, 64, '\n'));
  EXPECT_FALSE(stream_serves(f, 64, 'z'));
  std::fclose(f);
}

TEST(WaitReady, StreamsOnFilesNeverWait) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(stream_may_wait(f));
  std::fclose(f);
}

}  // namespace
