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
#include <cstring>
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

// vorn takes SIGINT from the moment its program is read and loaded.  One
// that comes earlier, here while vorn waits to open its program file (a
// FIFO that no one writes), has its default action: it ends the process
// by the signal, without the newline and without `shut`.
TEST(Interrupt, BeforeTheProgramIsLoadedEndsVornByTheSignal) {
  scratch_dir dir;
  std::string fifo = dir.path() + "/program.vorn";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  run_options o;
  o.interrupt_when = [](pid_t pid, const run_result&) { return blocked_in(pid, {SYS_openat, SYS_open}); };
  o.safety_seconds = 300;
  on_both_machines(o, [&](const run_options& m) {
    run_result r = run_vorn({fifo}, m);
    EXPECT_EQ(r.status, 128 + SIGINT);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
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

// Whatever the mask of SIGSEGV and SIGBUS that vorn starts with (a
// parent's), a fault in vorn's own work (memcpy, which never waits) ends
// the run with the one line: the kernel would end the process by a blocked
// fault's signal, without a word.  The sanitizer build ends it with the
// sanitizer's report and status 1 instead.  Inside a call that may wait
// (puts reads the text that it writes), a fault's signal that vorn started
// with ignored or blocked is so again, and the fault ends the process by
// its signal, as it ends a C program.
TEST(MemoryFault, EndsTheRunWithOneLineWhateverTheMaskAtStart) {
  struct at_start {
    const char* name;
    std::vector<int> ignored, blocked, pending;
  };
  const at_start starts[] = {
      {"as usual", {}, {}, {}},
      {"SIGSEGV blocked", {}, {SIGSEGV}, {}},
      {"SIGSEGV blocked and pending", {}, {SIGSEGV}, {SIGSEGV}},
      {"SIGBUS and SIGSEGV blocked", {}, {SIGBUS, SIGSEGV}, {}},
      {"SIGSEGV ignored and blocked", {SIGSEGV}, {SIGSEGV}, {}},
      {"SIGSEGV ignored", {SIGSEGV}, {}, {}},
  };
#ifdef VORN_SANITIZE
  const int fault_status = 1;
  auto expect_fault_report = [](const std::string& err) {
    EXPECT_NE(err.find("ERROR: AddressSanitizer: SEGV"), std::string::npos) << err;
  };
#else
  const int fault_status = 128;
  auto expect_fault_report = [](const std::string& err) { EXPECT_EQ(err, "vorn: memory fault\n"); };
#endif
  std::string own_work = write_program(
      "fault_copy.vorn", "K(b{malloc 8}x{memcpy 17592186044416 b 8}x{puts cape[after]}3)");
  std::string in_a_call = write_program("fault_puts.vorn", "K(x{puts 17592186044416}x{puts cape[after]}3)");
  for (const at_start& start : starts) {
    SCOPED_TRACE(start.name);
    run_options o;
    o.ignored = start.ignored;
    o.blocked = start.blocked;
    o.pending = start.pending;
    bool as_usual = start.ignored.empty() && start.blocked.empty();
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({own_work}, m);
      EXPECT_EQ(r.status, fault_status);
      EXPECT_EQ(r.out, "");
      expect_fault_report(r.err);
      r = run_vorn({in_a_call}, m);
      EXPECT_EQ(r.out, "");
      if (as_usual) {
        EXPECT_EQ(r.status, fault_status);
        expect_fault_report(r.err);
      } else {
        EXPECT_EQ(r.status, 128 + SIGSEGV);
        EXPECT_EQ(r.err, "");
      }
    });
  }
}

TEST(Interrupt, DuringABlockingReceiveEndsTheRunThroughShut) {
  // recv waits for a datagram that never comes, on a port of loopback that
  // the system chose (the block that held the time-out becomes the address
  // 127.0.0.1, port 0); the signal is sent once the program waits in the
  // kernel, the call ends and the protocol runs before the next step.  The
  // receive time-out (20 seconds) only keeps a run that missed the signal
  // from waiting for ever.  The interrupt ends the program before it can
  // free its block, so the sanitizer build's leak check, which would report
  // that block of the program's, is off here.
  const char* program =
      "a\\wait (socket 2 2 0) (calloc 1 16),"
      "wait\\s\\t\\(refn t 20000=I) ((setsockopt s 65535 4102 t 4=0) "
      "((here t=I) ((bind s t 16=0) (recv s 0 0 0) 6) 7) 8) 9,"
      "here\\t\\(refn t 2=I) ((refn (t+4) (htonl 2130706433)=I) I Z) Z,"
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
// whose queue is full; a peer that never reads what a lingering socket
// sent; a command that runs until it is interrupted).  Each
// is run twice on both machines: once with SIGINT raised while the call's
// last argument is evaluated (RAISE stands for `raise 2=0`, which gives
// K), and once sent from outside, once the program waits in the kernel.
// Either way the interrupt protocol runs at once: `shut` writes "shut",
// standard error gets its empty line, and the status is 1; so also where
// no signal may be queued (`ulimit -i 0`), and the kernel refuses vorn the
// timer of its kick.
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

// Whether a field of the process's status (a mask, "SigBlk", "ShdPnd")
// holds the signal.
bool status_shows(pid_t pid, const char* field, int sig) {
  unsigned long long mask = std::strtoull(proc_status_field(pid, field).c_str(), nullptr, 16);
  return (mask >> (sig - 1) & 1) != 0;
}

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
      // A socket that lingers (option 128, for 600 seconds) waits in close
      // until its peer has taken its bytes: the peer's receive buffer is as
      // small as can be (option 4098), the socket's send buffer (4097)
      // holds the rest of what it sends, and the peer never reads.
      {"closesocket",
       "K(go (socket 2 1 0) (socket 2 1 0) (calloc 1 16) (calloc 1 32768)),"
       "go\\s\\c\\a\\b\\(refn b 1=I) ((setsockopt s 65535 4098 b 4=0) ((bound a s 23300) ((listen s 1=0) "
       "((connect c a 16=0) (full c b (accept s 0 0)) 7) 8) 9) 10) 11,"
       "full\\c\\b\\d\\(refn b 65536=I) ((setsockopt c 65535 4097 b 4=0) "
       "((send c b 32768 0=32768) (linger c b) 12) 13) 14,"
       "linger\\c\\b\\(refm b 1=I) ((refm (b+2) 600=I) "
       "((setsockopt c 65535 128 b 4=0) (closesocket (RAISE c 0)) 15) 16) 17" +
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

// Calls run(options) for the case on both machines, with the kick's timer
// and with none (the kernel refuses it under `ulimit -i 0`).
template <class Run>
void on_both_machines_and_timers(const char* name, Run run) {
  for (bool term_machine : {false, true})
    for (bool no_timer : {false, true}) {
      SCOPED_TRACE(std::string(name) + (term_machine ? ", term machine" : ", compiled code") +
                   (no_timer ? ", ulimit -i 0" : ""));
      run_options o = blocking_options(term_machine);
      o.no_pending_signals = no_timer;
      run(o);
    }
}

TEST(Blocking, AnInterruptRaisedJustBeforeTheCallIsTakenAtOnce) {
  for (const blocking_case& c : blocking_cases()) {
    std::string program = write_program(std::string("raise_") + c.name + ".vorn", with_raise(c.program, "(raise 2=0)"));
    on_both_machines_and_timers(c.name, [&](const run_options& o) {
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "shut\n");
      EXPECT_EQ(r.err, "\n");
    });
  }
}

// The calls in which a blocking built-in waits: the C call itself, or, for
// system, the wait for the command's process descriptor.
const std::vector<long> blocking_calls = {SYS_read,    SYS_recvfrom, SYS_recvmsg, SYS_accept4,
                                          SYS_connect, SYS_close,    SYS_ppoll,   SYS_wait4};

// The sign: vorn waits in the kernel, and standard error shows what the
// case waits for.  Without the kick's timer the interrupt itself ends the
// call.
TEST(Blocking, AnInterruptWhileTheCallWaitsIsTakenAtOnce) {
  for (const blocking_case& c : blocking_cases()) {
    std::string program = write_program(std::string("wait_") + c.name + ".vorn", with_raise(c.program, "K"));
    on_both_machines_and_timers(c.name, [&](run_options o) {
      std::string waiting = c.waiting_err;
      o.interrupt_when = [&](pid_t pid, const run_result& sofar) {
        return catches_sigint(pid) && sofar.err == waiting && blocked_in(pid, blocking_calls);
      };
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "shut\n");
      EXPECT_EQ(r.err, c.outside_err);
    });
  }
}

// A signal keeps the action and the mask it had as vorn started: one that
// was ignored at start ends no waiting call, one that was blocked stays
// pending; so do SIGSEGV, which vorn catches for memory faults (in the
// sanitizer build too), and the real-time signal of vorn's kick.  Each program waits as above; the signal
// goes once it waits, then SIGINT once vorn shows the signal ignored (or
// blocked and pending) while the call waits again, and the run ends as the
// interrupt ends it.  A call that the signal ended would give its failure
// to the program instead, which would go on without waiting again.
TEST(Blocking, ASignalIgnoredOrBlockedAtStartEndsNoWaitingCall) {
  struct start_state {
    const char* name;
    int signal;
    bool blocked;  // else ignored
  };
  const std::vector<start_state> states = {
      {"SIGALRM ignored", SIGALRM, false},
      {"SIGALRM blocked", SIGALRM, true},
      {"SIGUSR1 blocked", SIGUSR1, true},
      {"the kick's signal ignored", SIGRTMAX - 1, false},
      {"the kick's signal blocked", SIGRTMAX - 1, true},
      {"SIGSEGV ignored", SIGSEGV, false},
      {"SIGSEGV blocked", SIGSEGV, true},
  };
  for (const blocking_case& c : blocking_cases()) {
    std::string program = write_program(std::string("wait_") + c.name + ".vorn", with_raise(c.program, "K"));
    for (const start_state& state : states) {
      for (bool term_machine : {false, true}) {
        SCOPED_TRACE(std::string(c.name) + ", " + state.name + (term_machine ? ", term machine" : ", compiled code"));
        run_options o = blocking_options(term_machine);
        (state.blocked ? o.blocked : o.ignored) = {state.signal};
        std::string waiting = c.waiting_err;
        bool sent = false;
        o.interrupt_when = [&](pid_t pid, const run_result& sofar) {
          if (!catches_sigint(pid) || sofar.err != waiting || !blocked_in(pid, blocking_calls)) return false;
          if (!sent) {
            kill(pid, state.signal);
            sent = true;
            return false;
          }
          if (state.blocked)
            return status_shows(pid, "SigBlk", state.signal) && status_shows(pid, "ShdPnd", state.signal);
          return status_shows(pid, "SigIgn", state.signal) && !status_shows(pid, "ShdPnd", state.signal);
        };
        run_result r = run_vorn({program}, o);
        EXPECT_TRUE(sent);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.out, "shut\n");
        EXPECT_EQ(r.err, c.outside_err);
      }
    }
  }
}

// ... and while vorn computes, where it catches SIGSEGV and SIGBUS for
// memory faults whatever their state at start: one that another process
// sends has no effect when it was ignored or blocked at start.  The signal
// goes once the program computes, then SIGINT once the signal has been
// taken or is held back by the mask, and the run ends as the interrupt
// ends it.
TEST(MemoryFault, ASignalIgnoredOrBlockedAtStartHasNoEffectWhileVornComputes) {
  struct start_state {
    const char* name;
    int signal;
    bool blocked;  // else ignored
  };
  const start_state states[] = {
      {"SIGSEGV ignored", SIGSEGV, false},
      {"SIGBUS ignored", SIGBUS, false},
      {"SIGSEGV blocked", SIGSEGV, true},
      {"SIGBUS blocked", SIGBUS, true},
  };
  std::string program =
      write_program("computing.vorn", "K(x{fwrite cape[ready[p]] 1 6 stderr}go 1),go\\n\\go n" + shut_line);
  for (const start_state& state : states) {
    SCOPED_TRACE(state.name);
    run_options o;
    o.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the interrupt ends the program before it frees
    o.safety_seconds = 300;
    (state.blocked ? o.blocked : o.ignored) = {state.signal};
    on_both_machines(o, [&](run_options m) {
      bool sent = false;
      m.interrupt_when = [&](pid_t pid, const run_result& sofar) {
        if (!catches_sigint(pid) || sofar.err != "ready\n") return false;
        if (!sent) {
          kill(pid, state.signal);
          sent = true;
          return false;
        }
        return !status_shows(pid, "ShdPnd", state.signal) || status_shows(pid, "SigBlk", state.signal);
      };
      run_result r = run_vorn({program}, m);
      EXPECT_TRUE(sent);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.out, "shut\n");
      EXPECT_EQ(r.err, "ready\n\n");
    });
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

// ---- writes that wait, sockets and pipes whose reader has gone, reads that do not wait

// Every built-in that writes to a stream or flushes one waits while the
// pipe it writes to is full, and an interrupt ends it: the interrupt
// protocol runs (shut, status 1), and bytes not yet written are lost.  The
// standard output is a pipe of one page that the test holds open and does
// not read.  The sign: vorn waits in the kernel's write.
//
// A write of more than a page waits once part of it is written: the
// interrupt then ends that write with the part's count, and the C
// runtime's stream writes the rest, which must not wait again.  A write
// to a pipe that is full already waits with nothing written: `write` must
// not make it again; `exit`, which flushes every stream, must return, so
// that the interrupt is taken.  A stream's flush of at most a page is
// made whole or not at all, so the interrupt ends it with nothing
// written whenever it comes during the wait.
const std::string full_pipe = "write 1 (cape[x]*4096) 4096";

std::vector<std::pair<const char*, std::string>> waiting_writers() {
  auto after = [](const std::string& before, const std::string& call) {
    return "K(x{" + full_pipe + "}y{" + before + "}z{" + call + "}0)";
  };
  auto flush_by = [&](const std::string& call) { return after("fputc 120 stdout", call); };
  // The stream's buffer (one page) fills, and the byte after it flushes.
  auto byte_by_byte = [](const std::string& call) { return "K(x{each 0}0),each\\n\\x{" + call + "}each n"; };
  return {
      {"write", after("0", "write 1 cape[x] 1")},
      {"fwrite", "K(x{fwrite (cape[x]*8192) 1 8192 stdout}0)"},
      {"puts", "K(x{puts (cape[x]*8192)}0)"},
      {"fputs", "K(x{fputs (memset (calloc 1 8193) 120 8192) stdout}0)"},
      {"putchar", byte_by_byte("putchar 120")},
      {"fputc", byte_by_byte("fputc 120 stdout")},
      {"putc", byte_by_byte("putc 120 stdout")},
      {"fflush", flush_by("fflush stdout")},
      {"fflush_every_stream", flush_by("fflush 0")},
      {"fclose", flush_by("fclose stdout")},
      {"fseek", flush_by("fseek stdout 0 1")},
      {"rewind", flush_by("rewind stdout")},
      {"fsetpos", flush_by("fsetpos stdout (calloc 1 8)")},
      {"setbuf", flush_by("setbuf stdout 0")},
      {"exit", flush_by("exit 3")},
  };
}

TEST(Blocking, AnInterruptEndsAWriteThatWaitsOnAFullPipe) {
  for (const auto& [name, main] : waiting_writers()) {
    std::string program = write_program(std::string("full_") + name + ".vorn", main + shut_ran);
    for (bool term_machine : {false, true}) {
      SCOPED_TRACE(std::string(name) + (term_machine ? ", term machine" : ", compiled code"));
      run_options o = blocking_options(term_machine);
      o.out = output_end::unread;
      o.interrupt_when = [](pid_t pid, const run_result&) {
        return catches_sigint(pid) && blocked_in(pid, {SYS_write, SYS_writev});
      };
      run_result r = run_vorn({program}, o);
      EXPECT_EQ(r.status, 1);
      EXPECT_EQ(r.err, "\nshut ran\n");
    }
  }
}

// perror writes its message to the standard error, here the unread pipe of
// one page, and waits; once the interrupt has ended it, vorn writes the
// interrupt's newline to the same pipe (through its own copy of
// descriptor 2), and the test reads the pipe from then on.
TEST(Blocking, AnInterruptEndsAPerrorThatWaitsOnAFullPipe) {
  std::string program =
      write_program("full_perror.vorn", "K(x{perror (cape[x]*8192)}0),shut\\x{puts cape[shut ran]}I");
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine" : "compiled code");
    run_options o = blocking_options(term_machine);
    o.err = output_end::unread;
    o.interrupt_when = [](pid_t pid, const run_result&) {
      return catches_sigint(pid) && blocked_in(pid, {SYS_write, SYS_writev});
    };
    o.collect_when = [](pid_t pid, const run_result&) { return blocked_writing(pid, -1, 1); };
    run_result r = run_vorn({program}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "shut ran\n");
    EXPECT_EQ(r.err, std::string(4096, 'x') + "\n");
  }
}

// Opening a FIFO waits for its other end, which never comes here.
TEST(Blocking, AnInterruptEndsAnOpenThatWaitsForAFifo) {
  static scratch_dir dir;
  std::string fifo = dir.path() + "/silent";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  std::string program =
      write_program("open_fifo.vorn", "K(x{fopen cape[" + fifo + "] cape[r]}y{puts cape[opened]}0)" + shut_ran);
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine" : "compiled code");
    run_options o = blocking_options(term_machine);
    o.interrupt_when = [](pid_t pid, const run_result&) {
      return catches_sigint(pid) && blocked_in(pid, {SYS_open, SYS_openat});
    };
    run_result r = run_vorn({program}, o);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "\nshut ran\n");
  }
}

// A write to a socket whose peer has gone fails, whatever writes to it, and
// the run goes on; one to a pipe whose reader has gone ends the run by
// SIGPIPE (status 141), as it ends other commands.  The peer closes its
// side, and sends (which never raise SIGPIPE) run into the reset that its
// system answers with; then W is written to the connection c, and the run
// shows its result.  A flush of every stream (fflush 0, exit, the end of
// the run) knows no descriptor: a socket's failure there ends nothing
// either, while the standard output's pipe still ends the run.
struct broken_pipe_case {
  const char* name;
  std::string write;
  int status = 0;
  std::string out = "";
};

TEST(BrokenPipe, ASocketFailsWhereAPipeEndsTheRun) {
  const std::string stream = "f{fdopen c cape[w]}x{fwrite cape[hello] 1 5 f}";
  const broken_pipe_case sockets[] = {
      {"write", "write c cape[hello] 5", 0, "[01]\n"},
      {"fflush", stream + "fflush f", 0, "[01]\n"},
      {"fclose", stream + "fclose f", 0, "[01]\n"},
      {"fflush_every_stream", stream + "fflush 0", 0, "[01]\n"},
      {"exit", stream + "exit 4", 4, ""},
      {"end_of_run", stream + "0", 0, "[0]\n"},
  };
  for (const broken_pipe_case& c : sockets) {
    std::string program = write_program(
        std::string("peer_gone_") + c.name + ".vorn",
        "K(go (socket 2 1 0) (socket 2 1 0) (calloc 1 16)),"
        "go\\s\\c\\a\\(bound a s 23300) ((listen s 1=0) ((connect c a 16=0) (gone c (accept s 0 0)) 7) 8) 9,"
        "gone\\c\\d\\x{closesocket d}y{resets c 20}r{" + c.write + "}x{puts (lisp r)}0,"
        "resets\\c\\n\\(n<1) 0 (x{send c cape[x] 1 0}resets c (n-1))" + bound);
    SCOPED_TRACE(c.name);
    run_options o;
    o.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the programs leave their blocks to the end
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, c.out);
      EXPECT_EQ(r.err, "");
    });
  }
  const broken_pipe_case pipes[] = {
      {"write", "K(write 1 cape[hello] 5)"},
      {"fflush", "K(x{puts cape[hello]}fflush stdout)"},
      {"fflush_every_stream", "K(x{puts cape[hello]}fflush 0)"},
      {"end_of_run", "K(x{puts cape[hello]}0)"},
  };
  for (const broken_pipe_case& c : pipes) {
    std::string program = write_program(std::string("reader_gone_") + c.name + ".vorn", c.write);
    SCOPED_TRACE(std::string("pipe, ") + c.name);
    run_options o;
    o.out = output_end::closed;
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, 128 + SIGPIPE);
      EXPECT_EQ(r.err, "");
    });
  }
}

// Started with SIGINT ignored (a script's background job without job
// control), vorn leaves it ignored: the SIGINT sent while the program
// waits to read changes nothing, and the read ends when the test closes
// the input.
TEST(Interrupt, AnIgnoredInterruptStaysIgnored) {
  std::string program = write_program(
      "ignored.vorn", "K(x{read 0 (calloc 1 16) 16}y{puts (lisp x)}0)" + shut_ran);
  for (bool term_machine : {false, true}) {
    SCOPED_TRACE(term_machine ? "term machine" : "compiled code");
    run_options o = blocking_options(term_machine);
    o.ignored = {SIGINT};
    o.input_closes_at_interrupt = true;
    o.interrupt_when = [](pid_t pid, const run_result&) { return blocked_in(pid, blocking_calls); };
    run_result r = run_vorn({program}, o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[0]\n");
    EXPECT_EQ(r.err, "");
  }
}

// A signal that is blocked and pending when vorn starts stays pending after
// an interrupt, as a C program keeps it: one that comes while a call waits
// (the kick runs, and the kick's own signal is unblocked meanwhile) and one
// that comes while the program computes.  shut's command shows vorn's
// pending signals, for the thread (raise) or for the process.
TEST(Interrupt, LeavesASignalPendingAtStartPending) {
  struct moment {
    const char* name;
    const char* main;
    std::vector<long> waits_in;  // none: computing
  };
  const moment moments[] = {
      {"while a call waits", "K(read 0 (calloc 1 16) 10)", {SYS_read}},
      {"while the program computes", "K(go 1),go\\n\\go n", {}},
  };
  const char* shut_shows = ",shut\\x{system cape[grep -e SigPnd -e ShdPnd /proc/$PPID/status]}I";
  for (const moment& at : moments) {
    std::string program = write_program(std::string("pending_") + (at.waits_in.empty() ? "busy" : "wait") + ".vorn",
                                        at.main + std::string(shut_shows));
    for (int sig : {SIGRTMAX - 1, SIGALRM}) {
      SCOPED_TRACE(std::string(at.name) + ", signal " + std::to_string(sig));
      run_options o;
      o.input_stays_open = true;
      o.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the interrupt ends the program before it frees
      o.blocked = {sig};
      o.pending = {sig};
      o.interrupt_when = [&](pid_t pid, const run_result&) {
        return catches_sigint(pid) && (at.waits_in.empty() || blocked_in(pid, at.waits_in));
      };
      on_both_machines(o, [&](const run_options& m) {
        run_result r = run_vorn({program}, m);
        EXPECT_EQ(r.status, 1);
        unsigned long long pending = 0;
        std::istringstream lines(r.out);
        for (std::string line; std::getline(lines, line);)
          if (line.find(':') != std::string::npos)
            pending |= std::strtoull(line.c_str() + line.find(':') + 1, nullptr, 16);
        EXPECT_EQ(pending >> (sig - 1) & 1, 1u) << r.out;
      });
    }
  }
}

// A read waits only where the same C call waits.  A terminal in
// non-canonical mode with MIN 0 and TIME 0 (as a loop that polls for a
// key sets it) gives nothing at once when no key was typed: getchar and
// fgetc -1 (the end), read 0.  A listening socket is no connection: read,
// fgetc and fread on it fail at once (Linux's ENOTCONN).  Either program
// would wait for ever if a read waited for its descriptor first.
TEST(Reads, AReadThatCWouldNotWaitForEndsAtOnce) {
  std::string terminal = write_program(
      "key_poll.vorn",
      "K(x{puts (lisp getchar)}y{puts (lisp (fgetc (fdopen 0 cape[r])))}z{puts (lisp (read 0 (calloc 1 16) 16))}0)");
  std::string listening = write_program(
      "read_listener.vorn",
      "K(go (socket 2 1 0) (calloc 1 16)),go\\s\\a\\(bound a s 23300) ((listen s 1=0) (show s (calloc 1 16)) 8) 9,"
      "show\\s\\b\\x{puts (lisp (read s b 16))}y{puts (lisp (fgetc (fdopen s cape[r])))}"
      "z{puts (lisp (fread b 1 16 (fdopen s cape[r])))}0" +
          bound);
  run_options o;
  o.environment = {"ASAN_OPTIONS=detect_leaks=0"};  // the programs leave their blocks to the end
  o.terminal = true;
  o.terminal_never_waits = true;
  o.safety_seconds = 60;
  on_both_machines(o, [&](const run_options& m) {
    SCOPED_TRACE("terminal");
    run_result r = run_vorn({terminal}, m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[01]\n[01]\n[0]\n");
    EXPECT_EQ(r.err, "");
  });
  run_options l = o;
  l.terminal = false;
  on_both_machines(l, [&](const run_options& m) {
    SCOPED_TRACE("listening socket");
    run_result r = run_vorn({listening}, m);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "[01]\n[01]\n[0]\n");
    EXPECT_EQ(r.err, "");
  });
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

// Program text nests as deep as memory lets: what `lisp` writes of data a
// million levels deep (one parenthesis per cell of a list, per pair, per
// application of bracket data, per bit of a number) reads back with `load`
// and `road`, and a program file nested as deep runs, through every pass
// over its terms (reading, checking, linking, back-quotes, compiling,
// interning, printing, comparing, releasing), within a 4 GB address
// space.  The sanitizer build, several times slower, goes 200,000 deep.
#ifdef VORN_SANITIZE
constexpr int64_t text_depth = 200000;
#else
constexpr int64_t text_depth = 1000000;
#endif

// Runs the program in an address space of `limit` bytes on both machines:
// it ends as any exhausted run does.
void expect_out_of_memory(const std::string& file, uint64_t limit) {
  run_options o;
  o.address_space = limit;
  on_both_machines(o, [&](const run_options& m) {
    run_result r = run_vorn({file}, m);
    EXPECT_EQ(r.status, 128);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "vorn: out of memory\n");
  });
}

// A banner without its colour sequences.
std::string strip_colours(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size();) {
    size_t n = 0;
    for (const char* seq : {"\x1b[31m", "\x1b[32m", "\x1b[m"})
      if (text.compare(i, std::strlen(seq), seq) == 0) n = std::strlen(seq);
    if (n) {
      i += n;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// (J0 (J1 ... (Jn-1 tail))), as `lisp` writes a list.
std::string list_text(int64_t n, const std::string& tail) {
  std::string t;
  for (int64_t k = 0; k < n; ++k) t += "(J" + std::to_string(k) + " ";
  return t + tail + std::string(static_cast<size_t>(n), ')');
}

TEST(DeepData, DataThatLispWritesReadsBackAtAnyDepth) {
  const std::string head = "a\\n{atoi (refk a)}l{make n}(";
  const std::string tail = "=l) 0 1,\n";
  struct round_trip {
    const char* name;
    const char* reader;  // load or road
    const char* make;    // the definition of make n
  };
  const round_trip cases[] = {
      {"list", "load", "make\\n\\upto 1 n,upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b))"},
      {"list_road", "road", "make\\n\\upto 1 n,upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b))"},
      {"pairs_left", "load", "make\\n\\(n=0) 7 (V (make (n-1)) n)"},
      {"pairs_right", "load", "make\\n\\(n=0) 7 (V n (make (n-1)))"},
      {"bracket_data", "load", "make\\n\\(n=0) [x] ([]-(make (n-1)))"},
      {"bits", "load", "make\\n\\lots (2^n)"},
  };
  for (const round_trip& c : cases) {
    SCOPED_TRACE(c.name);
    std::string program =
        write_program("deep_read_back.vorn", head + c.reader + " (lisp l)" + tail + c.make + "\n");
    run_options o;
#ifndef VORN_SANITIZE
    o.address_space = uint64_t(4) << 30;
#endif
    on_both_machines(o, [&](const run_options& m) {
      // Past the depth of a thousand, and as deep as the test goes.
      for (int64_t n : {int64_t(1002), text_depth}) {
        run_result r = run_vorn({program, std::to_string(n)}, m);
        EXPECT_EQ(r.status, 0) << n;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "");
      }
    });
  }
}

TEST(DeepData, ProgramTextNestedAsDeepAsMemoryLetsRuns) {
  const int64_t n = text_depth;
  std::string sum;  // 1+(1+(...1)), n + 1 ones
  for (int64_t k = 0; k < n; ++k) sum += "1+(";
  sum += "1" + std::string(static_cast<size_t>(n), ')');
  struct text_case {
    const char* name;
    std::string program;
    int status;
    const char* err_part;  // in the banner, or "" for none
  };
  const text_case cases[] = {
      // A list literal in a definition, taken apart at run time.
      {"list_literal", "K(len dd),\ndd\\" + list_text(n, "K") + ",\nlen\\l\\l 0 (h\\t\\1+len(t))",
       static_cast<int>(n % 256), ""},
      // Arithmetic nested in a function's body, and in a back-quote that
      // the linker evaluates.
      {"body", "K(ff 1),\nff\\x\\" + sum, static_cast<int>((n + 1) % 256), ""},
      {"back_quote", "K(ff 1),\nff\\x\\x+`(" + sum + ")", static_cast<int>((n + 2) % 256), ""},
      // Local names bound at every level.
      {"locals", "K(ff 0),\nff\\x\\" + [&] {
         std::string t;
         for (int64_t k = 0; k < n; ++k) t += "x{x+1}(";
         return t + "x" + std::string(static_cast<size_t>(n), ')');
       }(),
       static_cast<int>(n % 256), ""},
      // The whole list as the result: the banner shows its start.
      {"banner", "K(" + list_text(n, "K") + ")", 128, " <tip> (J0 (J1 (J2 "},
      // An undefined name at the bottom, reported by road's banner.
      {"road_alive", "K(x{road [" + list_text(n, "zz") + "]}5)", 128, " <tip> zz\n"},
  };
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string program = write_program("deep_text.vorn", c.program);
    run_options o;
#ifndef VORN_SANITIZE
    o.address_space = uint64_t(4) << 30;
#endif
    on_both_machines(o, [&](const run_options& m) {
      run_result r = run_vorn({program}, m);
      EXPECT_EQ(r.status, c.status);
      std::string err = strip_colours(r.err);
      if (*c.err_part) EXPECT_NE(err.find(c.err_part), std::string::npos) << err.substr(0, 400);
      else EXPECT_EQ(err, "");
    });
  }
}

// A text nested deeper than memory holds ends the run as any exhausted run
// does.
TEST(DeepData, TextDeeperThanMemoryHoldsEndsTheRunOutOfMemory) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no limit can be set";
#endif
  std::string file = write_program("deep_endless.vorn", "K(x{load (lisp (upto 1 10000000))}0),\n"
                                                       "upto\\a\\b\\(a>b+1) K (J a (upto (a+1) b))");
  expect_out_of_memory(file, uint64_t(1) << 30);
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

// ---- run-time loading ----------------------------------------------------------

// The banner of a cycle on the constant `name`.
std::string cycle_banner(const std::string& name) {
  const std::string blank = "\x1b[32m \x1b[m";
  return "\x1b[m                        /\\\n"
         "\\/\\oh [cycle]     /\\   /  \\\n"
         "/\\uck_________/\\_/  \\_/    \\_\n"
         " <vip> " + name + "\n"
         " <say> Cycle" + blank + "detected" + blank + "on" + blank + "function" + blank + name + ".\n";
}

// A loaded text whose main expression needs its own value ends the whole
// run with the cycle, wherever the load stands: as the main expression, as
// a value bound or printed, applied to an argument, inside another load,
// and in compiled code.
TEST(Loading, ACycleInLoadedTextEndsTheRunWhereverTheLoadStands) {
  const char* programs[] = {
      R"p(K(load [cy,cy\cy+1]))p",
      R"p(K(x{load [cy,cy\cy+1]}7))p",
      R"p(K(x{puts (lisp (road [cy,cy\cy+1]))}0))p",
      R"p(K((load [cy,cy\cy+1]) 5))p",
      R"p(K(load [x{load [cy,cy\cy+1]}3]))p",
      R"p(K(ff 1),ff\x\y{load [cy,cy\cy+1]}x+7)p",
      R"p(K(ff 1),ff\x\(road [cy,cy\cy+1]) x)p",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    std::string file = write_program("load_cycle.vorn", program);
    on_both_machines({}, [&](const run_options& m) {
      run_result r = run_vorn({file}, m);
      EXPECT_EQ(r.status, 128);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, cycle_banner("cy"));
    });
  }
}

// An error value applied to an argument aborts the run; inside loaded text
// it ends the run around the load too, as it would at the top.
TEST(Loading, AnAbortInLoadedTextEndsTheRunAsAtTheTop) {
  std::string top = write_program("abort_top.vorn", R"p(K((`(road [}b])) 5))p");
  std::string loaded = write_program("abort_loaded.vorn", R"p(K(x{load [(`(road [}b])) 5]}7))p");
  on_both_machines({}, [&](const run_options& m) {
    run_result want = run_vorn({top}, m);
    run_result r = run_vorn({loaded}, m);
    EXPECT_EQ(want.status, 128);
    EXPECT_EQ(r.status, want.status);
    EXPECT_EQ(r.out, want.out);
    EXPECT_EQ(r.err, want.err);
  });
}

// Loads nest as deep as memory lets (the cases load_nested_deep and
// road_nested_deep go ten thousand deep); where memory runs out first, here
// in an address space of 300 MB, the run ends as any exhausted run does.
TEST(Loading, LoadsNestedPastWhatMemoryHoldsEndTheRunOutOfMemory) {
#ifdef VORN_SANITIZE
  GTEST_SKIP() << "the sanitizers reserve terabytes of address space: no limit can be set";
#endif
  std::string file =
      write_program("load_endless.vorn", "K(deep 10000000),deep\\n\\(n=0) 42 (load (cape[deep ]+(n-1)))");
  expect_out_of_memory(file, uint64_t(300) << 20);
}

// A name that a load inside the back-quote of a loaded text defines, and
// that the text defines too, is replaced by the text's merge.  Code
// compiled in the meantime must not keep the old body, however it took it
// in: a call by name (uz calls hz), a name whose value is a function (cc,
// which the code of uz applies at once), the call of a value in code that
// runs across the merge (pp calls the function that its load gave), and a
// lambda that calls it (the lambda of uz, called by ap).
TEST(Loading, CompiledCodeSeesTheBodiesThatAMergeReplaced) {
  struct replace_case {
    const char* program;
    int status;
  };
  const replace_case cases[] = {
      {R"p(K(x{load [0,hh\`(x{load [0,hz\x\x+1,uz\x\hz x]}load [uz 0]),hz\x\x+100]}load [uz 0]))p", 100},
      {R"p(K(x{load [0,hh\`(x{load [0,cc\plus,uz\x\cc x 3]}load [uz 5]),cc\mult]}load [uz 5]))p", 15},
      {R"p(K(pp [load [uz],hh\`(pp [uz,cc\plus,uz\x\cc x 3]),cc\mult]),pp\t\(load t) 5)p", 15},
      {R"p(K(x{load [0,hh\`(x{load [0,cc\plus,uz\x\ap (y\cc y x) 3]}load [(uz 5)+(uz 5)]),cc\mult]}load [uz 5]),)p"
       R"p(ap\f\x\f x)p",
       15},
  };
  for (const replace_case& c : cases) {
    SCOPED_TRACE(c.program);
    std::string file = write_program("load_replaced.vorn", c.program);
    on_both_machines({}, [&](const run_options& m) {
      run_result r = run_vorn({file}, m);
      EXPECT_EQ(r.status, c.status);
      EXPECT_EQ(r.out, "");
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
