// Runs the vorn binary as a child process for the end-to-end tests: the
// child gets the standard input given, its standard output and standard
// error are collected, and it may be sent SIGINT once a sign shows that it
// is ready for it (a handler installed, a descriptor closed, a blocking
// call entered).  No test waits a fixed time: the signs are read from
// /proc while the output is collected, and the only time limit is a safety
// net that kills a child that hangs.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace e2e {

struct run_result {
  int status = -1;
  std::string out, err;
};

// A sign read while the child runs: its pid and what it has written so far.
using run_sign = std::function<bool(pid_t, const run_result&)>;
// Looks at the child while it runs, as a sign does, and may act on what it
// sees (a client that talks to a server once the server says it listens).
using run_watch = std::function<void(pid_t, const run_result&)>;

// What the test does with the child's standard output or error.
enum class output_end {
  collected,  // reads it while the child runs
  unread,     // a pipe of one page (4096 bytes) that it holds open and
              // reads only once the child has ended, or once collect_when
              // holds
  closed,     // a pipe whose reading end it closes before the child starts
};

struct run_options {
  std::string input;                     // standard input (empty: none)
  bool input_stays_open = false;         // standard input stays open, silent, after `input`
  bool input_closes_at_interrupt = false;  // ... and closes as the interrupt is sent
  output_end out = output_end::collected, err = output_end::collected;
  bool own_group = false;                // the child leads a process group, which SIGINT is sent to
  // The child leads a session whose controlling terminal (a pseudo-terminal)
  // is its standard input: `input` is typed on it, it stays open, and the
  // interrupt is the terminal's, Ctrl-C typed, which the kernel sends to the
  // terminal's foreground process group (the child's).
  bool terminal = false;
  // The terminal is non-canonical with MIN 0 and TIME 0 (`stty -icanon
  // min 0 time 0`, as a loop that polls for a key sets it): a read gives
  // what has been typed, or nothing, at once.
  bool terminal_never_waits = false;
  std::vector<std::string> environment;  // NAME=value, added to the parent's
  run_sign interrupt_when;               // SIGINT once this holds; null: never
  run_sign collect_when;                 // unread outputs are read from when this holds, after the interrupt
  run_watch watch;                       // called while the child runs; null: none
  std::string directory = VORN_CASES;    // the child's working directory
  int safety_seconds = 840;              // a hang is killed after this
  uint64_t address_space = 0;            // the child's RLIMIT_AS in bytes (0: none)
  // The child may have no signal queued (RLIMIT_SIGPENDING 0, `ulimit -i
  // 0`): the kernel refuses it a timer, and real-time signals from raise.
  bool no_pending_signals = false;
  std::vector<int> closed;               // descriptors that the child starts with closed (not collected)
  std::vector<int> ignored;              // signals that the child starts with ignored
  std::vector<int> blocked;              // signals that the child starts with blocked
  std::vector<int> pending;              // signals raised in the child before it starts vorn
  // Descriptors that the child starts with open for writing on a file
  // (not collected): {2, "/dev/full"}.
  std::vector<std::pair<int, std::string>> opened;
};

inline std::string read_file(const std::string& path, bool* found = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (found) *found = static_cast<bool>(in);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// ---- signs read from /proc ---------------------------------------------------------

// The value of a "Name:\tvalue" line of /proc/PID/status, or "".
inline std::string proc_status_field(pid_t pid, const std::string& name) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/status"));
  for (std::string line; std::getline(in, line);)
    if (line.compare(0, name.size() + 1, name + ":") == 0) {
      size_t at = line.find_first_not_of(" \t", name.size() + 1);
      return at == std::string::npos ? "" : line.substr(at);
    }
  return "";
}

// The start time of a process (the 22nd field of /proc/PID/stat), which
// with its number tells it from a later process given the same number;
// "" when it is gone.
inline std::string proc_start_time(pid_t pid) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return "";
  std::istringstream rest(stat.substr(close + 1));
  std::string field;
  for (int n = 3; n <= 22; ++n)
    if (!(rest >> field)) return "";
  return field;
}

// Whether the process has installed a handler for SIGINT.
inline bool catches_sigint(pid_t pid) {
  std::string mask = proc_status_field(pid, "SigCgt");
  return !mask.empty() && (std::strtoull(mask.c_str(), nullptr, 16) >> (SIGINT - 1) & 1) != 0;
}

inline bool has_descriptor(pid_t pid, int fd) {
  struct stat st;
  return ::stat(("/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd)).c_str(), &st) == 0;
}

// Whether the process sits in one of the system calls named (by number),
// waiting: /proc/PID/syscall starts with the number of the call it is in.
inline bool blocked_in(pid_t pid, const std::vector<long>& calls) {
  std::string text = read_file("/proc/" + std::to_string(pid) + "/syscall");
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  long number = std::strtol(text.c_str(), nullptr, 10);
  for (long c : calls)
    if (c == number) return true;
  return false;
}

// Whether the process waits in a write of `count` bytes to descriptor fd,
// or to any descriptor when fd is -1 (the first and third arguments that
// /proc/PID/syscall shows).
inline bool blocked_writing(pid_t pid, int fd, unsigned long count) {
  std::istringstream in(read_file("/proc/" + std::to_string(pid) + "/syscall"));
  long number = -1;
  unsigned long args[3];
  in >> number >> std::hex >> args[0] >> args[1] >> args[2];
  return in && number == SYS_write && (fd < 0 || args[0] == static_cast<unsigned long>(fd)) && args[2] == count;
}

// The parent and the process group of a process, from /proc/PID/stat
// ("pid (comm) state ppid pgrp ...", where comm may hold blanks); false
// when it is gone.
inline bool proc_parent_and_group(pid_t pid, long* parent, long* group) {
  std::string stat = read_file("/proc/" + std::to_string(pid) + "/stat");
  size_t close = stat.rfind(')');
  if (close == std::string::npos) return false;
  std::istringstream rest(stat.substr(close + 1));
  std::string state;
  rest >> state >> *parent >> *group;
  return static_cast<bool>(rest);
}

// The first process that /proc lists for which `holds` holds, or 0.
inline pid_t find_process(const std::function<bool(pid_t)>& holds) {
  DIR* d = opendir("/proc");
  if (!d) return 0;
  pid_t found = 0;
  while (dirent* e = readdir(d)) {
    pid_t pid = static_cast<pid_t>(std::strtol(e->d_name, nullptr, 10));
    if (pid > 0 && holds(pid)) {
      found = pid;
      break;
    }
  }
  closedir(d);
  return found;
}

// Whether a process of process group `group`, other than its leader, sits
// in one of the system calls named: a command that the leader started
// has got as far as that call.
inline bool group_member_blocked_in(pid_t group, const std::vector<long>& calls) {
  return find_process([&](pid_t pid) {
           long parent = 0, pgrp = 0;
           return pid != group && proc_parent_and_group(pid, &parent, &pgrp) && pgrp == group &&
                  blocked_in(pid, calls);
         }) != 0;
}

// Whether process `pid` descends from `ancestor` (is a child, a child's
// child, and so on).
inline bool descends_from(pid_t pid, pid_t ancestor) {
  for (int depth = 0; depth < 64 && pid > 1; ++depth) {
    long parent = 0, group = 0;
    if (!proc_parent_and_group(pid, &parent, &group)) return false;
    if (parent == ancestor) return true;
    pid = static_cast<pid_t>(parent);
  }
  return false;
}

// A process that descends from `ancestor` and sits in one of the system
// calls named (a command that the ancestor started has got as far as that
// call), or 0.
inline pid_t descendant_blocked_in(pid_t ancestor, const std::vector<long>& calls) {
  return find_process([&](pid_t pid) { return blocked_in(pid, calls) && descends_from(pid, ancestor); });
}

// ---- the run -----------------------------------------------------------------------

// The controlling side of a new pseudo-terminal, and the path of the side
// that a program opens; -1 when none can be made.
inline int open_terminal(std::string* path) {
  int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  char name[128];
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
    ADD_FAILURE() << "no pseudo-terminal";
    if (master >= 0) close(master);
    return -1;
  }
  *path = name;
  return master;
}

// In the child: a new session, whose controlling terminal is the one at
// `path`, with the child's process group in the foreground; the terminal
// becomes the standard input.
inline void take_terminal(const std::string& path) {
  setsid();
  int fd = open(path.c_str(), O_RDWR);
  if (fd < 0 || ioctl(fd, TIOCSCTTY, 0) != 0 || dup2(fd, 0) != 0) _exit(95);
  close(fd);
}

inline void make_never_wait(int terminal) {
  termios t{};
  ASSERT_EQ(tcgetattr(terminal, &t), 0);
  t.c_lflag &= ~static_cast<tcflag_t>(ICANON);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  ASSERT_EQ(tcsetattr(terminal, TCSANOW, &t), 0);
}

// The pipe of an output: one page for an unread one, so that a program
// knows when it is full.
inline void make_output_pipe(int fds[2], output_end end) {
  EXPECT_EQ(pipe(fds), 0);
  if (end == output_end::unread) {
    EXPECT_EQ(fcntl(fds[1], F_SETPIPE_SZ, 4096), 4096);
  }
}

// What is left in an unread output once the child has ended.
inline void read_rest(int fd, std::string* to) {
  char buf[4096];
  for (ssize_t n; (n = read(fd, buf, sizeof buf)) > 0;) to->append(buf, static_cast<size_t>(n));
}

// The test's ends of the child's standard descriptors: the pipes of its
// outputs and of its input, and the terminal when it has one.
struct child_ends {
  int out[2], err[2], in[2];
  int terminal = -1;
  std::string terminal_path;
};

inline child_ends open_child_ends(const run_options& o) {
  child_ends e;
  make_output_pipe(e.out, o.out);
  make_output_pipe(e.err, o.err);
  EXPECT_EQ(pipe(e.in), 0);
  e.terminal = o.terminal ? open_terminal(&e.terminal_path) : -1;
  if (e.terminal >= 0 && o.terminal_never_waits) make_never_wait(e.terminal);
  return e;
}

// In the child: its standard descriptors, and only those.
inline void set_child_descriptors(const run_options& o, const child_ends& e) {
  if (o.terminal)
    take_terminal(e.terminal_path);
  else
    dup2(e.in[0], 0);
  dup2(e.out[1], 1);
  dup2(e.err[1], 2);
  // The child gets the three standard descriptors only: none that the
  // test process inherited (a pipe whose reader has gone would change
  // what a SIGPIPE does in vorn).
  closefrom(3);
  for (int fd : o.closed) close(fd);
  for (const auto& [fd, path] : o.opened) {
    int f = open(path.c_str(), O_WRONLY);
    if (f < 0 || dup2(f, fd) != fd) _exit(94);
    if (f != fd) close(f);
  }
}

// In the child: sets up what the options ask for and runs vorn.
[[noreturn]] inline void exec_vorn(const std::vector<std::string>& args, const run_options& o, const child_ends& e) {
  if (o.own_group) setpgid(0, 0);
#ifndef VORN_SANITIZE  // the sanitizers reserve terabytes of address space
  if (o.address_space) {
    rlimit lim{o.address_space, o.address_space};
    if (setrlimit(RLIMIT_AS, &lim) != 0) _exit(96);
  }
#endif
  set_child_descriptors(o, e);
  for (int sig : o.ignored) signal(sig, SIG_IGN);
  sigset_t blocked;
  sigemptyset(&blocked);
  for (int sig : o.blocked) sigaddset(&blocked, sig);
  sigprocmask(SIG_BLOCK, &blocked, nullptr);
  for (int sig : o.pending) raise(sig);  // pending across exec when blocked
  // Set after those are raised.
  if (o.no_pending_signals) {
    rlimit lim{};
    getrlimit(RLIMIT_SIGPENDING, &lim);
    lim.rlim_cur = 0;
    if (setrlimit(RLIMIT_SIGPENDING, &lim) != 0) _exit(93);
  }
  if (chdir(o.directory.c_str()) != 0) _exit(99);
  for (const auto& v : o.environment) {
    size_t eq = v.find('=');
    if (eq == std::string::npos || setenv(v.substr(0, eq).c_str(), v.c_str() + eq + 1, 1) != 0) _exit(97);
  }
  std::vector<char*> argv;
  argv.push_back(const_cast<char*>(VORN_BINARY));
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execv(VORN_BINARY, argv.data());
  _exit(98);
}

// The child's outputs as the test reads them: fds[0] its standard output
// and fds[1] its standard error, those read while it runs; later, those
// read once it has ended or once collect_when holds.
struct child_outputs {
  pollfd fds[2];
  int later[2] = {-1, -1};
  int open = 0;  // how many of fds are read
};

inline child_outputs open_outputs(const run_options& o, const child_ends& e) {
  child_outputs c{{{e.out[0], POLLIN, 0}, {e.err[0], POLLIN, 0}}};
  for (int i : {0, 1}) {
    output_end end = i == 0 ? o.out : o.err;
    if (end == output_end::closed) close(c.fds[i].fd);
    if (end == output_end::unread) c.later[i] = c.fds[i].fd;
    if (end != output_end::collected) c.fds[i].fd = -1;
    c.open += c.fds[i].fd >= 0;
  }
  return c;
}

// The outputs read later are read from now on.
inline void collect_later_outputs(child_outputs& c) {
  for (int i : {0, 1})
    if (c.later[i] >= 0) {
      c.fds[i].fd = std::exchange(c.later[i], -1);
      ++c.open;
    }
}

// Reads what the outputs have within ms milliseconds; an output that ends
// is closed.
inline void read_outputs(child_outputs& c, int ms, run_result& r) {
  if (poll(c.fds, 2, ms) <= 0) return;
  char buf[65536];
  for (int i : {0, 1}) {
    pollfd& f = c.fds[i];
    if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
    ssize_t n = read(f.fd, buf, sizeof buf);
    if (n <= 0) {
      close(f.fd);
      f.fd = -1;
      --c.open;
    } else {
      (i == 0 ? r.out : r.err).append(buf, static_cast<size_t>(n));
    }
  }
}

// The run as the test follows it.
struct child_run {
  pid_t pid;
  int terminal;
  int input;  // the test's end of the child's standard input, -1 once closed
  child_outputs outputs;
  run_result r;
  bool waiting_for_sign, waiting_to_collect;
};

// SIGINT, typed on the terminal or sent to the child (or its group).
inline void interrupt_child(child_run& run, const run_options& o) {
  if (o.terminal) {
    char interrupt_character = '\x03';
    EXPECT_EQ(write(run.terminal, &interrupt_character, 1), 1);
  } else {
    kill(o.own_group ? -run.pid : run.pid, SIGINT);
  }
  if (o.input_closes_at_interrupt && run.input >= 0) {
    close(run.input);
    run.input = -1;
  }
}

// Collects the outputs until they end, interrupting the child when the
// sign shows, and kills it when it runs past the safety limit.
inline void follow_child(child_run& run, const run_options& o) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(o.safety_seconds);
  while (run.outputs.open > 0 || run.waiting_to_collect) {
    if (run.waiting_for_sign && o.interrupt_when(run.pid, run.r)) {
      interrupt_child(run, o);
      run.waiting_for_sign = false;
    }
    if (run.waiting_to_collect && !run.waiting_for_sign && o.collect_when(run.pid, run.r)) {
      collect_later_outputs(run.outputs);
      run.waiting_to_collect = false;
    }
    if (o.watch) o.watch(run.pid, run.r);
    int ms = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (ms <= 0) {
      kill(run.pid, SIGKILL);
      ADD_FAILURE() << "still running after the safety limit of " << o.safety_seconds << " s";
      break;
    }
    // While a sign is awaited or a watch looks on, the child is looked at
    // again every few milliseconds, whether or not it writes.
    if (run.waiting_for_sign || run.waiting_to_collect || o.watch) ms = std::min(ms, 5);
    read_outputs(run.outputs, ms, run.r);
  }
}

// Once the outputs that are read while the child runs have ended: waits for
// the child, reads the outputs read later, and closes the test's ends.
inline run_result finish_child(child_run& run) {
  for (auto& f : run.outputs.fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  waitpid(run.pid, &st, 0);
  if (run.input >= 0) close(run.input);
  for (int i : {0, 1})
    if (run.outputs.later[i] >= 0) {
      read_rest(run.outputs.later[i], i == 0 ? &run.r.out : &run.r.err);
      close(run.outputs.later[i]);
    }
  if (run.terminal >= 0) close(run.terminal);
  run.r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  if (run.waiting_for_sign) ADD_FAILURE() << "the sign to interrupt never showed";
  return run.r;
}

inline run_result run_vorn(const std::vector<std::string>& args, const run_options& o = {}) {
  child_ends e = open_child_ends(o);
  pid_t pid = fork();
  if (pid == 0) exec_vorn(args, o, e);
  close(e.in[0]);
  close(e.out[1]);
  close(e.err[1]);
  if (!o.input.empty()) {
    ssize_t w = write(o.terminal ? e.terminal : e.in[1], o.input.data(), o.input.size());
    (void)w;
  }
  int input = e.in[1];
  if (!o.input_stays_open) {
    close(input);
    input = -1;
  }
  child_run run{pid, e.terminal, input, open_outputs(o, e), {}, static_cast<bool>(o.interrupt_when),
                static_cast<bool>(o.collect_when)};
  follow_child(run, o);
  return finish_child(run);
}

// Every program runs twice: with compiled code (the default) and on the term
// machine alone (VORN_COMPILE=0).  Calls each with the options for one
// machine, under a trace that names it.
template <typename Each>
void on_both_machines(const run_options& o, Each each) {
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine only" : "compiled code");
    run_options m = o;
    if (term_machine) m.environment.push_back("VORN_COMPILE=0");
    each(m);
  }
}

// A directory of this test process's own under the temporary directory
// (TMPDIR, else /tmp), for the programs that tests write; it and its files
// go when the process ends, with whatever the programs run there made.
class scratch_dir {
 public:
  scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn_e2e_XXXXXX";
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~scratch_dir() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  scratch_dir(const scratch_dir&) = delete;
  scratch_dir& operator=(const scratch_dir&) = delete;
  const std::string& path() const { return path_; }
  // Writes the file and answers its absolute path.
  std::string write(const std::string& name, const std::string& text) {
    EXPECT_FALSE(path_.empty()) << "no temporary directory";
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    return file;
  }

 private:
  std::string path_;
};

}  // namespace e2e
