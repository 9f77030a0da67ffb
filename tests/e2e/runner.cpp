// End-to-end cases: every cases/NAME.vorn is run as `vorn NAME.vorn args...`
// in the cases directory, and its exit status, standard output and standard
// error are compared with the files beside it:
//   NAME.args    arguments after the file name, one per line (optional)
//   NAME.env     variables set for the run, one NAME=value a line (optional)
//   NAME.in      standard input (optional; /dev/null otherwise)
//   NAME.status  expected exit status (optional; 0 otherwise)
//   NAME.out     expected standard output (optional; empty otherwise)
//   NAME.err     expected standard error (optional; empty otherwise)
//   NAME.seconds time limit of the run (optional; 280 otherwise), for
//                cases that must finish in linear time
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

std::string read_file(const std::string& path, bool* found = nullptr) {
  std::ifstream in(path, std::ios::binary);
  if (found) *found = static_cast<bool>(in);
  if (!in) return "";
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// The lines of a file; none when it does not exist.
std::vector<std::string> read_lines(const std::string& path) {
  std::vector<std::string> lines;
  std::istringstream in(read_file(path));
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<std::string> list_cases() {
  std::vector<std::string> names;
  DIR* d = opendir(VORN_CASES);
  if (!d) return names;
  while (dirent* e = readdir(d)) {
    std::string n = e->d_name;
    if (n.size() > 5 && n.compare(n.size() - 5, 5, ".vorn") == 0) names.push_back(n.substr(0, n.size() - 5));
  }
  closedir(d);
  std::sort(names.begin(), names.end());
  return names;
}

struct run_result {
  int status = -1;
  std::string out, err;
};

// Runs vorn in the cases directory, with the variables given (NAME=value)
// added to the environment; kills it after the time limit.
run_result run_vorn(const std::vector<std::string>& args, const std::string& input, int interrupt_after_ms = -1,
                    const std::vector<std::string>& environment = {}, int seconds = 280) {
  int out_pipe[2], err_pipe[2], in_pipe[2];
  EXPECT_EQ(pipe(out_pipe), 0);
  EXPECT_EQ(pipe(err_pipe), 0);
  EXPECT_EQ(pipe(in_pipe), 0);
  pid_t pid = fork();
  if (pid == 0) {
    dup2(in_pipe[0], 0);
    dup2(out_pipe[1], 1);
    dup2(err_pipe[1], 2);
    for (int fd : {in_pipe[0], in_pipe[1], out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1]}) close(fd);
    if (chdir(VORN_CASES) != 0) _exit(99);
    for (const auto& v : environment) {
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
  close(in_pipe[0]);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (!input.empty()) {
    ssize_t w = write(in_pipe[1], input.data(), input.size());
    (void)w;
  }
  close(in_pipe[1]);
  run_result r;
  pollfd fds[2] = {{out_pipe[0], POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  int open_fds = 2;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  char buf[65536];
  auto interrupt_at = std::chrono::steady_clock::now() + std::chrono::milliseconds(interrupt_after_ms);
  bool interrupted = interrupt_after_ms < 0;
  while (open_fds > 0) {
    if (!interrupted && std::chrono::steady_clock::now() >= interrupt_at) {
      kill(pid, SIGINT);
      interrupted = true;
    }
    int ms = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
    if (ms <= 0) {
      kill(pid, SIGKILL);
      ADD_FAILURE() << "timed out";
      break;
    }
    if (!interrupted) ms = std::min(ms, 20);
    if (poll(fds, 2, ms) <= 0) continue;
    for (auto& f : fds) {
      if (f.fd < 0 || !(f.revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(f.fd, buf, sizeof buf);
      if (n <= 0) {
        close(f.fd);
        f.fd = -1;
        --open_fds;
      } else {
        (f.fd == out_pipe[0] ? r.out : r.err).append(buf, static_cast<size_t>(n));
      }
    }
  }
  for (auto& f : fds)
    if (f.fd >= 0) close(f.fd);
  int st = 0;
  waitpid(pid, &st, 0);
  r.status = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  return r;
}

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, Runs) {
  const std::string base = std::string(VORN_CASES) + "/" + GetParam();
  std::vector<std::string> args{GetParam() + ".vorn"};
  for (std::string& line : read_lines(base + ".args")) args.push_back(line);
  bool has_status = false;
  std::string status_text = read_file(base + ".status", &has_status);
  int want_status = has_status ? std::stoi(status_text) : 0;
  bool has_limit = false;
  std::string limit_text = read_file(base + ".seconds", &has_limit);
  // Every case runs with compiled code and on the term machine alone.
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine only" : "compiled code");
    std::vector<std::string> environment = read_lines(base + ".env");
    if (term_machine) environment.push_back("VORN_COMPILE=0");
    run_result r = run_vorn(args, read_file(base + ".in"), -1, environment, has_limit ? std::stoi(limit_text) : 280);
    EXPECT_EQ(r.status, want_status);
    EXPECT_EQ(r.out, read_file(base + ".out"));
    EXPECT_EQ(r.err, read_file(base + ".err"));
  }
}

// Cases that do not fit the file table: no program file, and program files
// that cannot be read.
TEST(Entry, NoArgumentPrintsTheUsageBanner) {
  run_result r = run_vorn({}, "");
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err,
            "                        /\\\n"
            "\\/\\oh [usage]     /\\   /  \\\n"
            "/\\uck_________/\\_/  \\_/    \\_\n"
            " <say> vorn file args...\n");
}

std::string unreadable_err(const std::string& shown) {
  return " Type: Start\n Name: \"" + shown + "\"\nCould not read program file.\n\\/\n";
}

TEST(Entry, MissingFileIsReported) {
  run_result r = run_vorn({"no_such_file.vorn"}, "");
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "Error.\n");
  EXPECT_EQ(r.err, unreadable_err("no_such_file.vorn"));
}

TEST(Entry, DirectoryIsUnreadable) {
  run_result r = run_vorn({"."}, "");
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "Error.\n");
  EXPECT_EQ(r.err, unreadable_err("."));
}

TEST(Entry, UnreadablePathIsShownEscaped) {
  run_result r = run_vorn({"no[such]\x01\xe9" "file"}, "");
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.err, unreadable_err("no[5B]such[5D][01][E9]file"));
}

// A directory of this test process's own under the temporary directory
// (TMPDIR, else /tmp), for the programs that tests write; it and its files
// go when the process ends.
class scratch_dir {
 public:
  scratch_dir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/vorn_e2e_XXXXXX";
    if (mkdtemp(templ.data())) path_ = templ;
  }
  ~scratch_dir() {
    for (const std::string& f : files_) unlink(f.c_str());
    if (!path_.empty()) rmdir(path_.c_str());
  }
  // Writes the file and answers its absolute path.
  std::string write(const std::string& name, const std::string& text) {
    EXPECT_FALSE(path_.empty()) << "no temporary directory";
    std::string file = path_ + "/" + name;
    std::ofstream(file, std::ios::binary) << text;
    files_.push_back(file);
    return file;
  }

 private:
  std::string path_;
  std::vector<std::string> files_;
};

// Interrupts: the program is sent SIGINT while it runs.
std::string write_program(const std::string& name, const std::string& text) {
  static scratch_dir dir;
  return dir.write(name, text);
}

const char* endless = "go 1,go\\n\\go n";

TEST(Interrupt, WithoutShutWritesANewlineAndExitsWithOne) {
  run_result r = run_vorn({write_program("endless.vorn", endless)}, "", 1000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\n");
}

TEST(Interrupt, ShutReturningIWritesNothingMore) {
  run_result r = run_vorn({write_program("shut_i.vorn", std::string(endless) + ",shut\\I")}, "", 1000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.err, "\n");
}

TEST(Interrupt, ShutReturningAnythingElseSaysSo) {
  const std::string after =
      "\n                        /\\\n"
      "\\/\\oh [after]     /\\   /  \\\n"
      "/\\uck_________/\\_/  \\_/    \\_\n"
      " <say> The shut function did not return I after SIGHUP.\n";
  for (const char* shut : {",shut\\K", ",shut\\p\\I"}) {
    run_result r = run_vorn({write_program("shut_k.vorn", std::string(endless) + shut)}, "", 1000);
    EXPECT_EQ(r.status, 1) << shut;
    EXPECT_EQ(r.err, after) << shut;
  }
}

// A program that closed descriptor 2 is interrupted: status 1, and the lines
// that had nowhere to go are dropped.
TEST(Interrupt, AfterTheProgramClosedStderrExitsWithOne) {
  for (const char* shut : {",shut\\I", ",shut\\K"}) {
    std::string program = std::string("go (fclose stderr),go\\x\\go x") + shut;
    run_result r = run_vorn({write_program("closed_err.vorn", program)}, "", 1000);
    EXPECT_EQ(r.status, 1) << shut;
    EXPECT_EQ(r.err, "") << shut;
  }
}

TEST(Interrupt, DuringLinkTimeEvaluationEndsTheProcessCleanly) {
  // The back-quoted term is evaluated while linking, and never ends.
  run_result r = run_vorn({write_program("link_loop.vorn", "K 1,zz\\`(go 1),go\\n\\go n,shut\\I")}, "", 1000);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\n");
}

// The README's first example.
TEST(Examples, HelloWritesAGreeting) {
  run_result r = run_vorn({"../../../examples/hello.vorn"}, "");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "Hello, world!\n");
  EXPECT_EQ(r.err, "");
}

// A program that reads an unmapped address through the C library ends with
// one line and the error status; buffered output is lost, as with abort.
// (The sanitizer build keeps the sanitizer's own report.)
TEST(MemoryFault, EndsTheRunWithOneLine) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizer reports faults itself";
#endif
  run_result r = run_vorn({write_program("fault.vorn", "K((puts cape[lost]<0) 9 (puts 70368744177664))")}, "");
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn: memory fault\n");
}

TEST(Interrupt, DuringABlockingReceiveEndsTheRunThroughShut) {
  // recv waits for a datagram that never comes; the interrupt ends the call
  // and the protocol runs before the next step.  An interrupt that lands
  // after the last step but before the call has begun waits for the
  // receive time-out (20 seconds) and is taken then: the run ends either
  // way, and the test in under a minute.  The interrupt ends the program
  // before it can free its time-out slot, so the sanitizer build's leak
  // check, which would report that block of the program's, is off here.
  const char* program =
      "a\\wait (socket 2 2 0) (calloc 1 4),"
      "wait\\s\\t\\(refn t 20000=I) ((setsockopt s 65535 4102 t 4=0) (recv s 0 0 0) 7) 8,"
      "shut\\I";
  run_result r = run_vorn({write_program("recv_wait.vorn", program)}, "", 1000, {"ASAN_OPTIONS=detect_leaks=0"}, 60);
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "\n");
}

INSTANTIATE_TEST_SUITE_P(E2E, Case, ::testing::ValuesIn(list_cases()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string n = info.param;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(Case);

}  // namespace
