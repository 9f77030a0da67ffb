// Process, environment and error numbers.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/clib/error_numbers.h"
#include "tests/unit/clib_calls.h"

namespace {

using namespace ct;

class Process : public ClibTest {};

TEST_F(Process, AssertAnswersITruthOrZ) {
  EXPECT_EQ(show(call("assert", leaf("K"))), "I");
  for (value v : {num(1), num(0), post("K"), term("[K]"), app_make(leaf("K"), leaf("K")), leaf("I")})
    EXPECT_TRUE(is_z(call("assert", v)));
}

TEST_F(Process, AFalseAssertionWritesItsLineAndAborts) {
  EXPECT_EXIT(call("assert", leaf("H")), ::testing::KilledBySignal(SIGABRT), "^ASSERTION FAILED:l:244\n$");
}

TEST_F(Process, ExitTakesTheLow32BitsAsDriverStatus) {
  EXPECT_TRUE(is_z(call("exit", real(1))));
  EXPECT_EXIT(call("exit", num("4294967298")), ::testing::ExitedWithCode(2), "");
  EXPECT_EXIT(call("exit", num(-1)), ::testing::ExitedWithCode(255), "");
  EXPECT_EXIT(call("exit", num("2147483648")), ::testing::ExitedWithCode(128), "");
}

TEST_F(Process, AbortEndsAbnormally) { EXPECT_EXIT(call("abort"), ::testing::KilledBySignal(SIGABRT), ""); }

TEST_F(Process, TheWindowsGenerator) {
  EXPECT_EQ(integer(call("rand_max")), 32767);
  for (const char* seed : {"1", "4294967297"}) {
    EXPECT_EQ(show(call("srand", num(seed))), "I");
    EXPECT_EQ(integer(call("rand")), 41);
    EXPECT_EQ(integer(call("rand")), 18467);
    EXPECT_EQ(integer(call("rand")), 6334);
  }
  for (int i = 0; i < 1000; ++i) {
    int64_t r = integer(call("rand"));
    EXPECT_TRUE(r >= 0 && r <= 32767) << r;
  }
}

TEST_F(Process, ErrorConstantsAreTheWindowsNumbers) {
  const std::pair<const char*, int> table[] = {
      {"eintr", 4},    {"eio", 5},       {"enxio", 6},          {"ebadf", 9},     {"enomem", 12},
      {"eacces", 13},  {"efault", 14},   {"enodev", 19},        {"einval", 22},   {"enfile", 23},
      {"emfile", 24},  {"econnaborted", 106}, {"enotsock", 128}, {"eopnotsupp", 130}, {"eoverflow", 132},
      {"ewouldblock", 140},
  };
  for (auto [name, number] : table) EXPECT_EQ(integer(call(name)), number) << name;
}

TEST_F(Process, ErrnoIsTranslatedToTheWindowsNumbering) {
  const std::pair<int, int> table[] = {
      {EACCES, 13},       {ERANGE, 34},       {EAGAIN, 11},          {ENOTSOCK, 128},   {ECONNABORTED, 106},
      {EOPNOTSUPP, 130},  {EOVERFLOW, 132},   {ENAMETOOLONG, 38},    {ETIMEDOUT, 138},  {EDQUOT, 131},
      {ETXTBSY, 139},     {ENOTBLK, 131},     {EROFS, 30},           {EMLINK, 31},      {ENOTTY, 25},
  };
  for (auto [host, windows] : table) {
    EXPECT_EQ(errno_to_windows(host), windows) << host;
    errno = host;
    EXPECT_EQ(integer(call("errno")), windows) << host;
  }
  EXPECT_EQ(errno_from_windows(106), ECONNABORTED);
  EXPECT_EQ(errno_from_windows(140), EWOULDBLOCK);
  EXPECT_EQ(errno_from_windows(129), ENOTSUP);
  EXPECT_EQ(errno_from_windows(2), ENOENT);
  EXPECT_EQ(errno_from_windows(131), -1);
  EXPECT_EQ(errno_from_windows(-5), -1);
  // Windows leaves 15 and 26 unused; its ETXTBSY is 139.
  EXPECT_EQ(errno_from_windows(139), ETXTBSY);
  EXPECT_EQ(errno_from_windows(26), -1);
  EXPECT_EQ(errno_from_windows(15), -1);
}

TEST_F(Process, StrerrorReusesOneBufferAndReadsTheWindowsNumber) {
  value a = call("strerror", num(13));
  EXPECT_STREQ(pointer(a), std::strerror(EACCES));
  value b = call("strerror", num(106));
  EXPECT_EQ(integer(a), integer(b));
  EXPECT_STREQ(pointer(b), std::strerror(ECONNABORTED));
  EXPECT_STREQ(pointer(call("strerror", num(131))), "Unknown error");
  EXPECT_STREQ(pointer(call("strerror", num(139))), std::strerror(ETXTBSY));
  EXPECT_STREQ(pointer(call("strerror", num(26))), "Unknown error");
  EXPECT_STREQ(pointer(call("strerror", num(15))), "Unknown error");
  EXPECT_STREQ(pointer(call("strerror", num("4294967298"))), std::strerror(2));
}

TEST_F(Process, TheEnvironment) {
  EXPECT_EQ(integer(call("getenv", post("VORN_SURELY_UNSET"))), 0);
  setenv("VORN_TEST_VALUE", "forty-two", 1);
  EXPECT_STREQ(pointer(call("getenv", post("VORN_TEST_VALUE"))), "forty-two");
  EXPECT_STREQ(pointer(call("getenv", term("[VORN_TEST_VALUE]"))), nullptr);  // the brackets are part of the name
  EXPECT_TRUE(is_z(call("getenv", real(1))));
  EXPECT_TRUE(is_z(call("getenv", num(0))));
}

TEST_F(Process, CommandsAnswerTheirExitCode) {
  EXPECT_EQ(integer(call("system", post("exit 3"))), 3);
  EXPECT_EQ(integer(call("system", post("true"))), 0);
  EXPECT_EQ(integer(call("system", post("kill -9 $$"))), 137);
  EXPECT_NE(integer(call("system", num(0))), 0);  // an interpreter exists
}

TEST_F(Process, RaiseRefusesANumberThatIsNoSignal) {
  EXPECT_NE(integer(call("raise", num(100000))), 0);
  EXPECT_EQ(integer(call("errno")), 22);
  EXPECT_EXIT(call("raise", num(15)), ::testing::KilledBySignal(SIGTERM), "");
}

// 0 is no signal, and a job-control stop would leave the interpreter
// stopped for ever instead of ending it: each is refused (-1, errno 22).
// Each is raised in a child, where a stop shows instead of stopping the test.
TEST_F(Process, RaiseRefusesZeroAndTheStops) {
  for (int s : {0, SIGSTOP, SIGTSTP, SIGTTIN, SIGTTOU}) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      bool refused = integer(call("raise", num(s))) == -1 && integer(call("errno")) == 22;
      _exit(refused ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WUNTRACED), pid);
    if (WIFSTOPPED(status)) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "raise of " << s << " stopped the process";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << s;
  }
}

}  // namespace
