// Passing an interrupt on to a command: every process that descends from
// its shell gets SIGINT, at any depth; the other children of this process
// and their descendants get nothing; a process of the command whose parent
// ends comes back to this process and is reaped once it has ended; the
// processes of a group that a terminal's interrupt has reached already get
// nothing more; and the subreaper setting is put back.  Each test waits for a sign read from
// /proc (the command's processes have started), never for a fixed time.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "builtins/clib/command_tree.h"
#include "eventually.h"

extern char** environ;

namespace {

// Starts /bin/sh -c command, with `input` (when not -1) as its standard
// input.
pid_t start_shell(const char* command, int input = -1) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (input >= 0) posix_spawn_file_actions_adddup2(&actions, input, 0);
  char sh[] = "sh", dash_c[] = "-c";
  char* argv[] = {sh, dash_c, const_cast<char*>(command), nullptr};
  pid_t pid = 0;
  EXPECT_EQ(posix_spawn(&pid, "/bin/sh", &actions, nullptr, argv, environ), 0);
  posix_spawn_file_actions_destroy(&actions);
  return pid;
}

std::string first_line(const std::string& path) {
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  return line;
}

std::string name_of(pid_t pid) { return first_line("/proc/" + std::to_string(pid) + "/comm"); }

// The state letter of /proc/PID/stat (R, S, Z...), or 0 when it is gone.
char state_of(pid_t pid) {
  std::string stat = first_line("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

pid_t parent_of(pid_t pid) {
  for (const process_seen& p : processes_seen())
    if (p.pid == pid) return p.parent;
  return 0;
}

// The processes that descend from `ancestor` now.
std::vector<process_seen> descendants(pid_t ancestor) {
  std::vector<process_seen> all = processes_seen(), found;
  std::vector<pid_t> parents{ancestor};
  for (size_t next = 0; next < parents.size(); ++next)
    for (const process_seen& p : all)
      if (p.parent == parents[next]) {
        found.push_back(p);
        parents.push_back(p.pid);
      }
  return found;
}

// The first process descending from `ancestor` that runs `name`, once one
// does (0 if none ever does: a safety net against a hang, not a time).
pid_t wait_for_descendant(pid_t ancestor, const std::string& name) {
  for (int look = 0; look < 30000; ++look) {
    for (const process_seen& p : descendants(ancestor))
      if (name_of(p.pid) == name && state_of(p.pid) == 'S') return p.pid;
    ::poll(nullptr, 0, 1);
  }
  ADD_FAILURE() << "no " << name << " ever started";
  return 0;
}

bool among(const std::vector<process_seen>& list, pid_t pid) {
  return std::any_of(list.begin(), list.end(), [&](const process_seen& p) { return p.pid == pid; });
}

int subreaper_setting() {
  int setting = -1;
  ::prctl(PR_GET_CHILD_SUBREAPER, &setting);
  return setting;
}

// Waits for the shell and tells whether SIGINT ended it.
bool ended_by_sigint(pid_t shell) {
  int status = 0;
  return ::waitpid(shell, &status, 0) == shell && WIFSIGNALED(status) && WTERMSIG(status) == SIGINT;
}

TEST(CommandTree, EveryProcessOfTheCommandGetsTheInterrupt) {
  // Two shells deep: the shell holds SIGINT while its command runs, and so
  // does the inner one.
  pid_t shell = start_shell("sh -c 'sleep 1000; :'; :");
  pid_t sleeper = wait_for_descendant(shell, "sleep");
  std::vector<process_seen> before = descendants(shell);
  command_interrupt c;
  command_interrupt_pass(c, shell, 0);
  EXPECT_TRUE(ended_by_sigint(shell));
  command_interrupt_end(c);
  EXPECT_EQ(state_of(sleeper), 0);  // ended and reaped by its shell
  EXPECT_TRUE(among(c.inside, shell));
  for (const process_seen& p : before) EXPECT_TRUE(among(c.inside, p.pid)) << name_of(p.pid);
  EXPECT_TRUE(c.outside.empty());
  EXPECT_EQ(subreaper_setting(), 0);
}

TEST(CommandTree, OtherChildrenAndTheirDescendantsGetNothing) {
  pid_t other = start_shell("sleep 1000; :");
  pid_t other_sleeper = wait_for_descendant(other, "sleep");
  pid_t shell = start_shell("sleep 1000; :");
  wait_for_descendant(shell, "sleep");
  command_interrupt c;
  command_interrupt_pass(c, shell, 0);
  EXPECT_TRUE(ended_by_sigint(shell));
  command_interrupt_end(c);
  EXPECT_TRUE(among(c.outside, other));
  EXPECT_TRUE(among(c.outside, other_sleeper));
  EXPECT_FALSE(among(c.inside, other) || among(c.inside, other_sleeper));
  EXPECT_EQ(::waitpid(other, nullptr, WNOHANG), 0);  // still running
  EXPECT_EQ(state_of(other_sleeper), 'S');
  ::kill(other_sleeper, SIGKILL);
  ::kill(other, SIGKILL);
  ::waitpid(other, nullptr, 0);
}

// The shell's background job ignores SIGINT (a shell starts it so) and
// outlives the shell, which the interrupt ends: it comes back to this
// process, a subreaper meanwhile, and once it has ended (its input, the
// pipe that the shell reads as descriptor 3, is closed) the end of the
// interrupt reaps it.
TEST(CommandTree, AProcessThatComesBackIsReapedOnceItHasEnded) {
  int input[2];
  ASSERT_EQ(::pipe2(input, O_CLOEXEC), 0);
  pid_t shell = start_shell("exec 3<&0; cat <&3 & wait", input[0]);
  ::close(input[0]);
  pid_t job = wait_for_descendant(shell, "cat");
  command_interrupt c;
  command_interrupt_pass(c, shell, 0);
  EXPECT_TRUE(ended_by_sigint(shell));
  EXPECT_TRUE(among(c.inside, job));
  EXPECT_TRUE(holds_eventually([&] { return parent_of(job) == ::getpid(); })) << "the job did not come back";
  ::close(input[1]);
  EXPECT_TRUE(holds_eventually([&] { return state_of(job) == 'Z'; })) << "the job did not end";
  command_interrupt_end(c);
  EXPECT_EQ(state_of(job), 0);
  EXPECT_EQ(subreaper_setting(), 0);
}

// A terminal's interrupt has reached this process's group, which holds the
// shell: only the sleep, which `setsid` took out of the group, gets SIGINT.
// The shell, not signalled, goes on once the sleep has ended and exits
// with 0.
TEST(CommandTree, AGroupThatHasTheInterruptGetsNothingMore) {
  pid_t shell = start_shell("setsid sleep 1000; :");
  pid_t sleeper = wait_for_descendant(shell, "sleep");
  command_interrupt c;
  command_interrupt_pass(c, shell, ::getpgrp());
  int status = -1;
  bool ended = holds_eventually([&] { return ::waitpid(shell, &status, WNOHANG) == shell; });
  if (!ended) {  // the sleep never got it: ended here, so that the shell ends
    ::kill(sleeper, SIGKILL);
    ::waitpid(shell, &status, 0);
  }
  EXPECT_TRUE(ended) << "the sleep did not get the interrupt";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  command_interrupt_end(c);
  EXPECT_EQ(state_of(sleeper), 0);  // ended and reaped by its shell
  EXPECT_TRUE(among(c.inside, shell));
  EXPECT_TRUE(among(c.inside, sleeper));
  EXPECT_EQ(subreaper_setting(), 0);
}

}  // namespace
