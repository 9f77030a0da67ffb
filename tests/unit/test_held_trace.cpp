// Trace records held back are not lost while the program goes on without
// making records, nor when a signal whose default action ends the process
// comes meanwhile.  Each run is a child process of its own, writing to a
// scratch directory, so that its end is seen from here.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include "core/machine/machine.h"
#include "core/machine/vm.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"
#include "driver/entry.h"
#include "driver/run.h"
#include "support/ending_signals.h"
#include "support/fdout.h"
#include "eventually.h"
#include "scratch_directory.h"
#include "term_text.h"

namespace {

// A thousand numb sums, each a record of seven bytes, then a loop of
// integer sums that makes none, up to `last`; the result is 3.
std::string sums_then_loop(const std::string& last) {
  return "K(a{sm 1000 004}b{spin 0 0}3),\n"
         "sm\\n\\x\\(n=0) x (sm (n-1) (x+004)),\n"
         "spin\\i\\s\\(i=" +
         last + ") s (spin (i+1) (s+i))\n";
}
constexpr off_t all_records = 7000;

off_t file_size(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

// The budget's renewal sends the signal to the process, once the polls
// granted first are spent: after the sums, in the loop, by a count of
// polls that no load changes.
int signal_to_send = 0;
uint64_t send_the_signal() {
  ::kill(::getpid(), signal_to_send);
  return uint64_t(1) << 40;
}
constexpr uint64_t polls_before_the_signal = 60000;

// The program runs on either machine with its records held for good (a
// window that no run outlasts), so that only the signal's handler can
// write them before the process ends.  SIGTERM and SIGHUP end it by the
// signal with every record in the file; SIGTERM ignored at start ends
// nothing, and the program runs to its end.
TEST(HeldTrace, ASignalThatEndsTheRunWritesTheHeldRecords) {
  struct signal_case {
    const char* name;
    int signal;
    bool ignored_at_start;
  };
  const signal_case cases[] = {
      {"SIGTERM", SIGTERM, false},
      {"SIGHUP", SIGHUP, false},
      {"SIGTERM ignored", SIGTERM, true},
  };
  // Long enough to outlast the polls before the signal on either machine;
  // it ends, so that a run that the signal fails to end still ends.
  const std::string program = sums_then_loop("200000");
  for (bool compiled : {false, true})
    for (const signal_case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (compiled ? ", compiled" : ", term machine"));
      scratch_directory d;
      std::string path = d.path("both.bug");
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        if (c.ignored_at_start) ::signal(c.signal, SIG_IGN);
        bug_note_set_path(path.c_str());
        bug_note_hold(int64_t(1) << 62);
        ending_signals_install();
        vm_set_enabled(compiled);
        program_load_prelude();
        if (!report_ok(program_load(text_str(program)))) ::_exit(10);
        signal_to_send = c.signal;
        eval_set_budget(polls_before_the_signal, send_the_signal);
        bool ran_to_its_end = report_ok(run_program(0)) && term_text(run_take_result()) == "3";
        bug_note_flush();
        ::_exit(ran_to_its_end ? 0 : 11);
      }
      int status = 0;
      ASSERT_EQ(::waitpid(pid, &status, 0), pid);
      if (c.ignored_at_start) EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      else EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == c.signal) << status;
      EXPECT_EQ(file_size(path), all_records);
    }
}

// Waits until `ready` holds or the child has ended (its status in
// *status), or the looks of the safety net are spent, which only a failure
// reaches.  Whether the child still runs.
bool wait_while_running(pid_t pid, int* status, const std::function<bool()>& ready) {
  bool ended = false;
  holds_eventually([&] { return (ended = ::waitpid(pid, status, WNOHANG) == pid) || ready(); }, 60000);
  return !ended && ::waitpid(pid, status, WNOHANG) == 0;
}

// The interpreter as it runs a program file: the records of the sums
// reach the file while the loop after them runs, and SIGTERM or SIGHUP
// then ends the run by the signal with all of them there.  The loop runs
// until the signal ends it; a run that neither shows its records nor ends
// by the signal is killed after a generous time, as a failure.
TEST(HeldTrace, RecordsReachTheFileWhileTheProgramComputes) {
  scratch_directory d;
  std::string program_file = d.path("sums.vorn");
  std::ofstream(program_file) << sums_then_loop("1000000000000000");
  for (bool compiled : {false, true})
    for (int signal : {SIGTERM, SIGHUP}) {
      SCOPED_TRACE(std::string(compiled ? "compiled, " : "term machine, ") + ::strsignal(signal));
      std::string path = d.path(std::string(compiled ? "c" : "t") + std::to_string(signal) + ".bug");
      pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        bug_note_set_path(path.c_str());
        vm_set_enabled(compiled);
        char vorn[] = "vorn";
        char* argv[] = {vorn, program_file.data(), nullptr};
        ::_exit(vorn_main(2, argv));
      }
      int status = 0;
      bool running = wait_while_running(pid, &status, [&] { return file_size(path) >= all_records; });
      EXPECT_TRUE(running) << "the run ended before its records showed";
      EXPECT_EQ(file_size(path), all_records) << "while the program computes";
      if (running) {
        ::kill(pid, signal);
        if (wait_while_running(pid, &status, [] { return false; })) {
          ::kill(pid, SIGKILL);
          ::waitpid(pid, &status, 0);
        }
      }
      EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
      EXPECT_EQ(file_size(path), all_records);
    }
}

// A child that sends itself a signal whose default action ends the
// process, with records held: its status (the core dump's mark included),
// or its exit code where it goes on, and what it left in the file.
struct signal_end {
  int status = 0;
  std::string traced;
};

enum class start_state { at_default, ignored, blocked };

signal_end end_by(int signal, start_state start, bool with_handlers, const scratch_directory& d) {
  std::string path = d.path("both.bug");
  ::unlink(path.c_str());
  signal_end e;
  pid_t pid = ::fork();
  if (pid < 0) return e;
  if (pid == 0) {
    rlimit no_core{0, 0};  // no core file left behind
    ::setrlimit(RLIMIT_CORE, &no_core);
    if (start == start_state::ignored) ::signal(signal, SIG_IGN);
    if (start == start_state::blocked) {
      sigset_t one;
      sigemptyset(&one);
      sigaddset(&one, signal);
      ::sigprocmask(SIG_BLOCK, &one, nullptr);
    }
    bug_note_set_path(path.c_str());
    bug_note_hold(int64_t(1) << 62);
    bug_note(str_from_text("held\n"));
    if (with_handlers) ending_signals_install();
    ::kill(::getpid(), signal);
    sigset_t pending;
    ::sigpending(&pending);
    std::exit(sigismember(&pending, signal) ? 5 : 6);
  }
  ::waitpid(pid, &e.status, 0);
  e.traced = d.read("both.bug");
  return e;
}

// With the handlers, each signal ends the process as its default action
// does, status for status, and the held record is written first.  One
// ignored at start stays ignored, one blocked stays blocked and pending:
// the process goes on, as without them.
TEST(HeldTrace, EndingSignalsEndTheProcessAsTheirDefaultDoes) {
  struct signal_case {
    int signal;
    start_state start;
  };
  const signal_case cases[] = {
      {SIGTERM, start_state::at_default}, {SIGHUP, start_state::at_default},   {SIGQUIT, start_state::at_default},
      {SIGUSR1, start_state::at_default}, {SIGUSR2, start_state::at_default},  {SIGALRM, start_state::at_default},
      {SIGXCPU, start_state::at_default}, {SIGRTMIN, start_state::at_default}, {SIGTERM, start_state::ignored},
      {SIGHUP, start_state::blocked},
  };
  scratch_directory d;
  for (const signal_case& c : cases) {
    SCOPED_TRACE(std::string(::strsignal(c.signal)) + " " + std::to_string(static_cast<int>(c.start)));
    signal_end plain = end_by(c.signal, c.start, false, d);
    signal_end ours = end_by(c.signal, c.start, true, d);
    EXPECT_EQ(ours.status, plain.status);
    EXPECT_EQ(ours.traced, "held\n");
    if (c.start == start_state::at_default) EXPECT_TRUE(WIFSIGNALED(ours.status) && WTERMSIG(ours.status) == c.signal);
    else EXPECT_TRUE(WIFEXITED(ours.status) && WEXITSTATUS(ours.status) == (c.start == start_state::blocked ? 5 : 6));
  }
}

}  // namespace
