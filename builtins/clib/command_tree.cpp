#include "builtins/clib/command_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "support/errno_kept.h"

namespace {

// Reads /proc/PID/stat: "pid (comm) state ppid pgrp ... starttime ...",
// where the start time is the 22nd field and comm may hold blanks and
// parentheses (so the fields are counted from the last ')').
bool process_read(pid_t pid, process_seen& seen) {
  char path[32], text[1024];
  std::snprintf(path, sizeof path, "/proc/%d/stat", static_cast<int>(pid));
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  ssize_t n = ::read(fd, text, sizeof text - 1);
  ::close(fd);
  if (n <= 0) return false;
  text[n] = '\0';
  const char* at = std::strrchr(text, ')');
  if (!at) return false;
  // After ')': the state (field 3), the parent (4), then fields 5 to 21,
  // then the start time (22).
  at = std::strchr(at + 2, ' ');
  if (!at) return false;
  char* end;
  long parent = std::strtol(at + 1, &end, 10);
  at = end;
  long group = std::strtol(at, nullptr, 10);
  for (int field = 5; field < 22 && at; ++field) at = std::strchr(at + 1, ' ');
  if (!at) return false;
  seen.pid = pid;
  seen.parent = static_cast<pid_t>(parent);
  seen.group = static_cast<pid_t>(group);
  seen.start = std::strtoull(at, nullptr, 10);
  return true;
}

bool same_process(const process_seen& a, const process_seen& b) { return a.pid == b.pid && a.start == b.start; }

bool classed(const std::vector<process_seen>& list, const process_seen& p) {
  return std::any_of(list.begin(), list.end(), [&](const process_seen& q) { return same_process(p, q); });
}

// Sends SIGINT to the process that `p` names if it is still that process:
// the descriptor is opened first, then the start time read again.  A
// kernel without process descriptors gets the number alone.
void interrupt_process(const process_seen& p) {
  int fd = static_cast<int>(::syscall(SYS_pidfd_open, p.pid, 0));
  if (fd < 0) {
    if (errno == ENOSYS) ::kill(p.pid, SIGINT);
    return;
  }
  process_seen now;
  if (process_read(p.pid, now) && now.start == p.start)
    ::syscall(SYS_pidfd_send_signal, fd, SIGINT, nullptr, 0);
  ::close(fd);
}

// One round: reads every process, classes the descendants of this process
// not classed yet (the shell as the command's; another child of this
// process as outside when `children_are_outside`, else as the command's;
// any other process as its parent) and signals the new processes of the
// command outside `reached_group`.  Gives the number of new processes of
// the command.
size_t interrupt_round(command_interrupt& c, pid_t shell, pid_t reached_group, bool children_are_outside) {
  std::vector<process_seen> all = processes_seen();
  std::sort(all.begin(), all.end(), [](const process_seen& a, const process_seen& b) { return a.parent < b.parent; });
  auto children = [&](pid_t parent) {
    return std::equal_range(all.begin(), all.end(), process_seen{0, parent, 0},
                            [](const process_seen& a, const process_seen& b) { return a.parent < b.parent; });
  };
  size_t found = 0;
  // The descendants, breadth first, each with the class its parent gives.
  std::vector<std::pair<process_seen, bool>> queue;
  for (auto [from, to] = children(::getpid()); from != to; ++from)
    queue.push_back({*from, from->pid == shell || !children_are_outside});
  for (size_t next = 0; next < queue.size(); ++next) {
    auto [p, inside] = queue[next];
    if (classed(c.inside, p)) {
      inside = true;
    } else if (classed(c.outside, p)) {
      inside = false;
    } else if (inside) {
      c.inside.push_back(p);
      if (p.group != reached_group) interrupt_process(p);
      ++found;
    } else {
      c.outside.push_back(p);
    }
    // Each process is read once, so a walk longer than the round is a
    // cycle that numbers taken over while it read them have made.
    for (auto [from, to] = children(p.pid); from != to && queue.size() < all.size(); ++from)
      queue.push_back({*from, inside});
  }
  return found;
}

}  // namespace

std::vector<process_seen> processes_seen() {
  std::vector<process_seen> all;
  DIR* d = ::opendir("/proc");
  if (!d) return all;
  while (dirent* e = ::readdir(d)) {
    char* end;
    long pid = std::strtol(e->d_name, &end, 10);
    process_seen p;
    if (pid > 0 && *end == '\0' && process_read(static_cast<pid_t>(pid), p)) all.push_back(p);
  }
  ::closedir(d);
  return all;
}

// The first round classes this process's children other than the shell as
// outside the command: they were there before, or came back in the moment
// between becoming a subreaper and that round, where their origin is not
// known.  Later rounds take the children that come back as the command's:
// its processes whose parents ended while the signal was passed on.
void command_interrupt_pass(command_interrupt& c, pid_t shell, pid_t reached_group) {
  errno_kept kept;
  if (c.passed) return;
  c.passed = true;
  ::prctl(PR_GET_CHILD_SUBREAPER, &c.subreaper_before);
  ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  bool first = true;
  for (int round = 0; round < command_walk_rounds; ++round, first = false)
    if (interrupt_round(c, shell, reached_group, first) == 0) break;
}

void command_interrupt_end(command_interrupt& c) {
  errno_kept kept;
  if (!c.passed) return;
  ::prctl(PR_SET_CHILD_SUBREAPER, c.subreaper_before);
  pid_t self = ::getpid();
  for (const process_seen& p : processes_seen())
    if (p.parent == self && !classed(c.outside, p)) ::waitpid(p.pid, nullptr, WNOHANG);
}
