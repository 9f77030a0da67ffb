// End-to-end cases: every cases/NAME.vorn is run as `vorn NAME.vorn args...`
// in the cases directory, and its exit status, standard output and standard
// error are compared with the files beside it:
//   NAME.args    arguments after the file name, one per line (optional)
//   NAME.env     variables set for the run, one NAME=value a line (optional)
//   NAME.in      standard input (optional; /dev/null otherwise)
//   NAME.status  expected exit status (optional; 0 otherwise)
//   NAME.out     expected standard output (optional; empty otherwise)
//   NAME.err     expected standard error (optional; empty otherwise)
// A run that has not ended after 280 seconds is killed and fails: a safety
// net against a hang, not a measure of speed.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/syscall.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/e2e/vorn_process.h"

namespace {

using namespace e2e;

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

class Case : public ::testing::TestWithParam<std::string> {};

TEST_P(Case, Runs) {
  const std::string base = std::string(VORN_CASES) + "/" + GetParam();
  std::vector<std::string> args{GetParam() + ".vorn"};
  for (std::string& line : read_lines(base + ".args")) args.push_back(line);
  bool has_status = false;
  std::string status_text = read_file(base + ".status", &has_status);
  int want_status = has_status ? std::stoi(status_text) : 0;
  run_options o;
  o.input = read_file(base + ".in");
  o.environment = read_lines(base + ".env");
  on_both_machines(o, [&](const run_options& m) {
    run_result r = run_vorn(args, m);
    EXPECT_EQ(r.status, want_status);
    EXPECT_EQ(r.out, read_file(base + ".out"));
    EXPECT_EQ(r.err, read_file(base + ".err"));
  });
}

// Cases that do not fit the file table: no program file, and program files
// that cannot be read.
TEST(Entry, NoArgumentPrintsTheUsageBanner) {
  run_result r = run_vorn({});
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
  run_result r = run_vorn({"no_such_file.vorn"});
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "Error.\n");
  EXPECT_EQ(r.err, unreadable_err("no_such_file.vorn"));
}

TEST(Entry, DirectoryIsUnreadable) {
  run_result r = run_vorn({"."});
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "Error.\n");
  EXPECT_EQ(r.err, unreadable_err("."));
}

TEST(Entry, UnreadablePathIsShownEscaped) {
  run_result r = run_vorn({"no[such]\x01\xe9" "file"});
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.err, unreadable_err("no[5B]such[5D][01][E9]file"));
}

// Interrupts: the program is sent SIGINT while it runs.
std::string write_program(const std::string& name, const std::string& text) {
  static scratch_dir dir;
  return dir.write(name, text);
}

// Runs the program with compiled code and on the term machine alone, and
// sends SIGINT in each run once the sign holds; the sign always includes
// the handler being installed, so that the signal is the program's to take.
std::vector<run_result> interrupted(const std::string& program, const run_sign& sign = nullptr,
                                    std::vector<std::string> environment = {}) {
  std::vector<run_result> runs;
  run_options o;
  o.environment = std::move(environment);
  o.interrupt_when = [&](pid_t pid, const run_result& sofar) {
    return catches_sigint(pid) && (!sign || sign(pid, sofar));
  };
  o.safety_seconds = 300;
  on_both_machines(o, [&](const run_options& m) { runs.push_back(run_vorn({program}, m)); });
  return runs;
}

const char* endless = "go 1,go\\n\\go n";

TEST(Interrupt, WithoutShutWritesANewlineAndExitsWithOne) {
  for (const run_result& r : interrupted(write_program("endless.vorn", endless))) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\n");
  }
}

TEST(Interrupt, ShutReturningIWritesNothingMore) {
  for (const run_result& r : interrupted(write_program("shut_i.vorn", std::string(endless) + ",shut\\I"))) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "\n");
  }
}

TEST(Interrupt, ShutReturningAnythingElseSaysSo) {
  const std::string after =
      "\n                        /\\\n"
      "\\/\\oh [after]     /\\   /  \\\n"
      "/\\uck_________/\\_/  \\_/    \\_\n"
      " <say> The shut function did not return I after SIGHUP.\n";
  for (const char* shut : {",shut\\K", ",shut\\p\\I"}) {
    for (const run_result& r : interrupted(write_program("shut_k.vorn", std::string(endless) + shut))) {
      EXPECT_EQ(r.status, 1) << shut;
      EXPECT_EQ(r.err, after) << shut;
    }
  }
}

// A program that closed descriptor 2 is interrupted: status 1, and the lines
// that had nowhere to go are dropped.  The signal waits until descriptor 2
// is gone.
TEST(Interrupt, AfterTheProgramClosedStderrExitsWithOne) {
  auto stderr_closed = [](pid_t pid, const run_result&) { return !has_descriptor(pid, 2); };
  for (const char* shut : {",shut\\I", ",shut\\K"}) {
    std::string program = std::string("go (fclose stderr),go\\x\\go x") + shut;
    for (const run_result& r : interrupted(write_program("closed_err.vorn", program), stderr_closed)) {
      EXPECT_EQ(r.status, 1) << shut;
      EXPECT_EQ(r.err, "") << shut;
    }
  }
}

TEST(Interrupt, DuringLinkTimeEvaluationEndsTheProcessCleanly) {
  // The back-quoted term is evaluated while linking, and never ends; the
  // handler is installed before linking starts.
  for (const run_result& r : interrupted(write_program("link_loop.vorn", "K 1,zz\\`(go 1),go\\n\\go n,shut\\I"))) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\n");
  }
}

// A text loaded at run time may define shut, and the interrupt runs that
// one.  The signal waits for the line that the program writes once the
// load is done.
TEST(Interrupt, RunsTheShutThatLoadedTextDefined) {
  const std::string program =
      "K(x{load [0,shut\\x{fwrite cape[loaded shut[p]] 1 12 stderr}I]}y{fwrite cape[ready[p]] 1 6 stderr}go 1),"
      "go\\n\\go n";
  auto loaded = [](pid_t, const run_result& sofar) { return sofar.err == "ready\n"; };
  for (const run_result& r : interrupted(write_program("loaded_shut.vorn", program), loaded)) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err, "ready\n\nloaded shut\n");
  }
}

// Only the first SIGINT is taken: one that comes while shut runs ends the
// process by the signal, which a shell shows as status 128 + 2.  The second
// is sent once shut has written its line; shut would never end otherwise.
TEST(Interrupt, ASecondInterruptWhileShutRunsEndsTheProcess) {
  const std::string program = std::string(endless) + ",shut\\x{fwrite cape[in shut[p]] 1 9 stderr}go 1";
  bool again = false;
  run_options o;
  o.interrupt_when = [](pid_t pid, const run_result&) { return catches_sigint(pid); };
  o.watch = [&](pid_t pid, const run_result& sofar) {
    if (again || sofar.err != "\nin shut\n") return;
    kill(pid, SIGINT);
    again = true;
  };
  o.safety_seconds = 300;
  on_both_machines(o, [&](const run_options& m) {
    again = false;
    run_result r = run_vorn({write_program("second_interrupt.vorn", program)}, m);
    EXPECT_TRUE(again);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.err, "\nin shut\n");
  });
}

// The README's first example.
TEST(Examples, HelloWritesAGreeting) {
  run_result r = run_vorn({"../../../examples/hello.vorn"});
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
  run_result r = run_vorn({write_program("fault.vorn", "K((puts cape[lost]<0) 9 (puts 70368744177664))")});
  EXPECT_EQ(r.status, 128);
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "vorn: memory fault\n");
}

TEST(Interrupt, DuringABlockingReceiveEndsTheRunThroughShut) {
  // recv waits for a datagram that never comes; the signal is sent once the
  // program waits in the kernel, the call ends and the protocol runs before
  // the next step.  The receive time-out (20 seconds) only keeps a run that
  // missed the signal from waiting for ever.  The interrupt ends the program
  // before it can free its time-out slot, so the sanitizer build's leak
  // check, which would report that block of the program's, is off here.
  const char* program =
      "a\\wait (socket 2 2 0) (calloc 1 4),"
      "wait\\s\\t\\(refn t 20000=I) ((setsockopt s 65535 4102 t 4=0) (recv s 0 0 0) 7) 8,"
      "shut\\I";
  auto receiving = [](pid_t pid, const run_result&) {
    return blocked_in(pid, {SYS_recvfrom, SYS_recvmsg, SYS_poll, SYS_ppoll, SYS_select, SYS_pselect6});
  };
  for (const run_result& r :
       interrupted(write_program("recv_wait.vorn", program), receiving, {"ASAN_OPTIONS=detect_leaks=0"})) {
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\n");
  }
}

// The built-ins that may wait for ever: each program below waits on
// something silent (standard input, a pipe that stays open; a socket on
// loopback that no one connects to or sends to; a connection to a listener
// whose queue is full; a command that runs until it is interrupted).  Each
// is run twice on both machines: once with SIGINT raised while the call's
// last argument is evaluated (RAISE stands for `raise 2=0`, which gives
// K), and once sent from outside, once the program waits in the kernel.
// Either way the interrupt protocol runs at once: `shut` writes "shut",
// standard error gets its empty line, and the status is 1.
struct blocking_case {
  const char* name;
  std::string program;           // RAISE: `(raise 2=0)` or K
  std::string waiting_err = "";  // what standard error shows once the program waits
  std::string outside_err = "\n";
};

// Binds socket s to the first free port of loopback from p on, with the
// address record at a (16 bytes); H when none is free.
const std::string bound =
    ",bound\\a\\s\\p\\(p>23500) H ((refm a 2=I) ((refm (a+2) (htons p)=I) ((refn (a+4) (htonl 2130706433)=I) "
    "((bind s a 16=0) K (bound a s (p+1))) H) H) H)";
const std::string shut_line = ",shut\\(puts cape[shut]<0) Z I";

const std::vector<blocking_case>& blocking_cases() {
  static const std::vector<blocking_case> cases = {
      {"read", "K(read 0 (RAISE (calloc 1 16) 0) 10)"},
      {"fgetc", "K(fgetc (RAISE (fdopen 0 cape[r]) 0))"},
      {"getc", "K(getc (RAISE (fdopen 0 cape[r]) 0))"},
      {"getchar", "K(RAISE getchar 0)"},
      {"fgets", "K(fgets (calloc 1 64) (RAISE 64 0) (fdopen 0 cape[r]))"},
      {"fread", "K(fread (calloc 1 64) 1 64 (RAISE (fdopen 0 cape[r]) 0))"},
      {"accept",
       "K(go (socket 2 1 0) (calloc 1 16)),go\\s\\a\\(bound a s 23300) ((listen s 1=0) (accept s (RAISE 0 0) 0) 8) 9" +
           bound},
      {"recv",
       "K(go (socket 2 1 0) (socket 2 1 0) (calloc 1 16)),"
       "go\\s\\c\\a\\(bound a s 23300) ((listen s 1=0) ((connect c a 16=0) (talk (accept s 0 0)) 7) 8) 9,"
       "talk\\d\\recv d (calloc 1 64) 64 (RAISE 0 0)" +
           bound},
      {"recvfrom",
       "K(go (socket 2 2 0) (calloc 1 16)),go\\s\\a\\(bound a s 23300) (recvfrom s (calloc 1 64) 64 (RAISE 0 0) 0 0) 9" +
           bound},
      // A listener with a backlog of 0 takes one connection into its queue;
      // the next connect waits for a place.
      {"connect",
       "K(go (socket 2 1 0) (socket 2 1 0) (socket 2 1 0) (calloc 1 16)),"
       "go\\s\\c\\e\\a\\(bound a s 23300) ((listen s 0=0) ((connect c a 16=0) (connect e (RAISE a 0) 16) 7) 8) 9" +
           bound},
      // The command says when it is ready for the signal, which vorn passes
      // on; vorn waits for it to end before the interrupt is taken, and the
      // program never sees the result of `system`.
      {"system",
       "K(x{system (RAISE cape[trap 'echo caught >&2; exit 5' INT; echo ready >&2; while :; do sleep 1; done] 0)}"
       "y{puts cape[after system]}J x y)",
       "ready\n", "ready\ncaught\n\n"},
  };
  return cases;
}

std::string with_raise(std::string program, const char* raise) {
  for (size_t at; (at = program.find("RAISE")) != std::string::npos;) program.replace(at, 5, raise);
  return program + shut_line;
}

run_options blocking_options(bool term_machine) {
  run_options o;
  o.input_stays_open = true;
  o.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the interrupt ends the program before it frees
  if (term_machine) o.environment.push_back("VORN_COMPILE=0");
  o.safety_seconds = 300;
  return o;
}

TEST(Blocking, AnInterruptRaisedJustBeforeTheCallIsTakenAtOnce) {
  for (const blocking_case& c : blocking_cases()) {
    std::string program = write_program(std::string("raise_") + c.name + ".vorn", with_raise(c.program, "(raise 2=0)"));
    for (bool term_machine : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (term_machine ? ", term machine" : ", compiled code"));
      run_result r = run_vorn({program}, blocking_options(term_machine));
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "shut\n");
      EXPECT_EQ(r.err, "\n");
    }
  }
}

// The calls in which a blocking built-in waits: the C call itself, or, for
// system, the wait for the command's process descriptor.
const std::vector<long> blocking_calls = {SYS_read,    SYS_recvfrom, SYS_recvmsg, SYS_accept4,
                                          SYS_connect, SYS_ppoll,    SYS_wait4};

// The sign: vorn waits in the kernel, and standard error shows what the
// case waits for.
TEST(Blocking, AnInterruptWhileTheCallWaitsIsTakenAtOnce) {
  for (const blocking_case& c : blocking_cases()) {
    std::string program = write_program(std::string("wait_") + c.name + ".vorn", with_raise(c.program, "K"));
    for (bool term_machine : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (term_machine ? ", term machine" : ", compiled code"));
      run_options o = blocking_options(term_machine);
      std::string waiting = c.waiting_err;
      o.interrupt_when = [&](pid_t pid, const run_result& sofar) {
        return catches_sigint(pid) && sofar.err == waiting && blocked_in(pid, blocking_calls);
      };
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "shut\n");
      EXPECT_EQ(r.err, c.outside_err);
    }
  }
}

// The calls a sleep waits in.
const std::vector<long> sleeping = {SYS_nanosleep, SYS_clock_nanosleep};

// A terminal's interrupt reaches vorn and the command that `system` runs
// in its process group; the command ends, and so does vorn, through shut.
// The signal goes once the command's sleep has started: the shell catches
// SIGINT while it runs a command, and one that came before the sleep
// started would leave the shell waiting for it.
TEST(Blocking, AnInterruptToTheProcessGroupEndsSystemAndTheRun) {
  std::string program = write_program(
      "system_group.vorn", "K(x{system cape[sleep 1000]}y{puts cape[after system]}J x y)" + shut_line);
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine" : "compiled code");
    run_options o = blocking_options(term_machine);
    o.own_group = true;
    o.interrupt_when = [](pid_t pid, const run_result&) {
      return catches_sigint(pid) && blocked_in(pid, {SYS_ppoll}) &&
             group_member_blocked_in(pid, sleeping);
    };
    run_result r = run_vorn({program}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "shut\n");
    EXPECT_EQ(r.err, "\n");
  }
}

// SIGINT sent to vorn alone, as `kill PID`, `timeout -s INT` or a
// supervisor send it, reaches the whole command that `system` runs, not
// its shell alone, which would hold the signal until its foreground
// command ends: each command below would run for ever (cat reads the
// standard input, which stays open).  The signal goes once a process of
// the command that descends from vorn waits in the call named.  The test
// process is in vorn's process group, as the other members of a pipeline
// that vorn is part of would be: vorn sends it nothing.  That process of
// the command has ended before vorn ends, through shut.
const std::string shut_ran = ",shut\\x{fwrite cape[shut ran[p]] 1 9 stderr}I";

std::string system_program(const std::string& command) {
  return "K(c{system cape[" + command + "]}x{puts (cape[after ]+c)}c)" + shut_ran;
}

// A process of the command that `system` runs, waiting in one of `calls`:
// the sign to interrupt is that vorn waits in ppoll, its handler installed,
// and that such a process descends from it; it is noted with its start
// time, so that once the run has ended a test can tell whether it still
// runs.
struct command_waiter {
  std::vector<long> calls;
  pid_t pid = 0;
  std::string started;
  explicit command_waiter(std::vector<long> waits_in) : calls(std::move(waits_in)) {}
  run_sign sign() {
    return [this](pid_t vorn, const run_result&) {
      if (!catches_sigint(vorn) || !blocked_in(vorn, {SYS_ppoll})) return false;
      pid = descendant_blocked_in(vorn, calls);
      started = proc_start_time(pid);
      return pid != 0;
    };
  }
  bool still_runs() const { return proc_start_time(pid) == started; }
};

volatile sig_atomic_t interrupts_here = 0;
void count_interrupt(int) { interrupts_here = interrupts_here + 1; }

TEST(Blocking, AnInterruptToVornAloneEndsTheWholeCommand) {
  struct command_case {
    const char* name;
    const char* command;
    std::vector<long> waits_in;
  };
  const command_case cases[] = {
      {"sleep", "sleep 1000", sleeping},
      {"cat", "cat > /dev/null", {SYS_read}},
      {"pipeline", "cat | cat > /dev/null", {SYS_read}},
      {"nested", "sh -c 'sh -c \"sleep 1000; :\"; :'; :", sleeping},
  };
  struct sigaction counting {}, before {};
  counting.sa_handler = count_interrupt;
  sigemptyset(&counting.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &counting, &before), 0);
  for (const command_case& c : cases) {
    std::string program = write_program(std::string("system_") + c.name + ".vorn", system_program(c.command));
    for (bool term_machine : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (term_machine ? ", term machine" : ", compiled code"));
      run_options o = blocking_options(term_machine);
      command_waiter waiting(c.waits_in);
      o.interrupt_when = waiting.sign();
      interrupts_here = 0;
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "\nshut ran\n");
      EXPECT_EQ(interrupts_here, 0);
      EXPECT_FALSE(waiting.still_runs()) << "process " << waiting.pid << " still runs";
    }
  }
  sigaction(SIGINT, &before, nullptr);
}

// On a terminal the command reads the terminal, since it runs in vorn's
// process group, the terminal's foreground group; and the terminal's
// Ctrl-C, which reaches that group, ends the command and vorn at once,
// through shut.
TEST(Terminal, ACommandReadsTheTerminalAndCtrlCEndsItAndTheRun) {
  std::string program =
      write_program("system_terminal.vorn", system_program("read l; echo got $l >&2; cat > /dev/null"));
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine" : "compiled code");
    run_options o = blocking_options(term_machine);
    o.terminal = true;
    o.input = "hi\n";
    o.interrupt_when = [](pid_t pid, const run_result& sofar) {
      return sofar.err == "got hi\n" && catches_sigint(pid) && blocked_in(pid, {SYS_ppoll}) &&
             descendant_blocked_in(pid, {SYS_read}) != 0;
    };
    run_result r = run_vorn({program}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "got hi\n\nshut ran\n");
  }
}

// A terminal's Ctrl-C reaches vorn's process group, which holds the
// command's shell; vorn passes it on to the processes of the command that
// have left that group, here a sleep that `setsid` moved into a session of
// its own, so that the command and the run end at once, through shut.  The
// sleep is the shell itself (which runs a last command in its place) or
// the shell's child (while the shell, which has the Ctrl-C, waits for it).
TEST(Terminal, CtrlCReachesAProcessOfTheCommandOutsideVornsGroup) {
  const char* commands[] = {"setsid sleep 1000", "setsid sleep 1000; :"};
  for (int k = 0; k < 2; ++k) {
    std::string program = write_program("system_setsid_" + std::to_string(k) + ".vorn", system_program(commands[k]));
    for (bool term_machine : {false, true}) {
      SCOPED_TRACE(std::string(commands[k]) + (term_machine ? ", term machine" : ", compiled code"));
      run_options o = blocking_options(term_machine);
      o.terminal = true;
      command_waiter waiting(sleeping);
      o.interrupt_when = waiting.sign();
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "\nshut ran\n");
      bool still_runs = waiting.still_runs();
      EXPECT_FALSE(still_runs) << "process " << waiting.pid << " still runs";
      if (still_runs && waiting.pid != 0) kill(waiting.pid, SIGKILL);
    }
  }
}

// Texts built from deep data take memory in proportion to the text: each
// case below runs within a 1 GB address space.  The data is a chain of a
// million appended elements, and its J tree (the data applied to V), which
// alone takes some 600 MB; the texts are those of zits (joined from either),
// lisp (the printer's text of a value), zits of lots (the packed data) and
// the banner that shows a value.  Each status is the low byte of the text's
// length, or 128 with the banner.
TEST(DeepData, TextsOfDeepDataFitAGigabyte) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no limit can be set";
#endif
  struct deep_case {
    const char* main;
    int status;
    size_t err_size;
  };
  const deep_case cases[] = {
      {"rank(zits((bz 1000000 [a]) V))", 3000001 % 256, 0},
      {"rank(lisp((bz 1000000 [a]) V))", 42, 0},
      {"rank(zits(bz 1000000 [a]))", 3000001 % 256, 0},
      {"rank(lisp(bz 1000000 [a]))", 195, 0},
      {"rank(zits(lots(bz 1000000 [a])))", 3000001 % 256, 0},
      {"bz 1000000 [a]", 128, 3000311},
  };
  for (const deep_case& c : cases) {
    std::string program =
        write_program("deep.vorn", std::string("K(") + c.main + "),bz\\n\\z\\(n=0) z (bz (n-1) (z-[x]))");
    SCOPED_TRACE(c.main);
    run_options o;
    o.address_space = uint64_t(1) << 30;
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err.size(), c.err_size);
    });
  }
}

// Room reserved ahead of need is only a speed-up: under a limit on the
// address space (as containers and batch systems set), a program that fits
// with the exact sizes runs, where the room would not fit.
//  - A byte string that doubles 23 times, to 620 MB: its appends reserve
//    room for as many bytes again, which the last ones cannot have (the
//    run's peak is some 1.2 GB of the 2 GB allowed).
//  - Bracket data of a thousand bytes with 134,000 more such elements,
//    flattened into one text of 134 MB, just over a power of two, whose
//    length's low byte is the status: its text is not built in a buffer that doubles (some
//    280 MB of the 340 allowed, where a doubled buffer takes 400).
TEST(Memory, RoomAheadOfNeedGivesWayUnderAnAddressSpaceLimit) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no limit can be set";
#endif
  const std::string thousand = "[" + std::string(1000, 'a') + "]";
  struct limit_case {
    std::string name, program;
    uint64_t kib;
    int status;
    std::string out;
  };
  const limit_case cases[] = {
      {"append_room.vorn",
       "K(x{puts (lisp (rank (dbl 23 (cape[z]*70))))}0),\n"
       "dbl\\n\\a\\(n<1) a (dbl (n-1) ((a+(cape[xy]+n))+a))\n",
       1953125, 0, "[620756477]\n"},
      {"flat_text.vorn",
       "K(rank(zits(bz 134000 " + thousand + "))),\nbz\\n\\z\\(n=0) z (bz (n-1) (z-" + thousand + "))\n",
       340000, (134001 * 1002 - 2) % 256, ""},  // the text inside the outer brackets
  };
  for (const limit_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string program = write_program(c.name, c.program);
    run_options o;
    o.address_space = c.kib * 1024;
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
    });
  }
}

// Byte strings and bracket texts have no size limit of their own: a
// repetition past 2^30 bytes is made where memory allows it, and where it
// does not (here an address space of 400 MB), the run ends with the
// out-of-memory line, never with Z.  A size that no process can hold
// (2^47 bytes) gives Z.
TEST(Memory, RepetitionsPastAGigabyteAreMadeWhereMemoryAllows) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no limit can be set";
#endif
  struct size_case {
    const char* request;
    int status;
    const char *out, *err;
  };
  const size_case cases[] = {
      {"cape[a]*1073741825", 128, "", "vorn: out of memory\n"},
      {"[a]*1073741825", 128, "", "vorn: out of memory\n"},
      {"536870913*cape[ab]", 128, "", "vorn: out of memory\n"},
      {"cape[a]*(2^47)", 0, "[Z]\n", ""},
      {"[ab]*(2^46)", 0, "[Z]\n", ""},
  };
  for (const size_case& c : cases) {
    SCOPED_TRACE(c.request);
    std::string program = write_program("big.vorn", std::string("K(x{puts(lisp(rank(") + c.request + ")))}0)");
    run_options o;
    o.address_space = uint64_t(400) << 20;
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, c.err);
    });
  }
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
