// A memory fault ends the run with one line and the error status, also
// when the process started with the fault's signals blocked; the null page
// is the first 4096 addresses.  (The sanitizer build ends it with the
// sanitizer's own report, also under such a mask.)
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "support/memory_fault.h"

namespace {

TEST(MemoryFault, TheNullPageIsTheFirst4096Addresses) {
  EXPECT_TRUE(address_is_null_page(uint64_t(0)));
  EXPECT_TRUE(address_is_null_page(uint64_t(4095)));
  EXPECT_FALSE(address_is_null_page(uint64_t(4096)));
  EXPECT_FALSE(address_is_null_page(~uint64_t(0)));
}

// A fault of either kind: SIGSEGV from an address mapped nowhere, SIGBUS
// from a page of a file mapping past the file's end.
void fault(int signal_number) {
  volatile const char* p = reinterpret_cast<const char*>(uintptr_t(1) << 46);
  if (signal_number == SIGBUS) {
    std::FILE* empty = std::tmpfile();
    void* past_the_end = empty ? ::mmap(nullptr, 4096, PROT_READ, MAP_SHARED, ::fileno(empty), 0) : MAP_FAILED;
    if (past_the_end == MAP_FAILED) std::_Exit(3);
    p = static_cast<const char*>(past_the_end);
  }
  std::printf("%d", *p);
}

// Blocked at start (a parent's mask), the fault's signals are unblocked as
// the handler goes in: the kernel would end the process by a blocked one
// without a word.  A process of its own for each, which blocks them before
// the handler is installed.
void fault_with_blocked(int signal_number, const std::vector<int>& blocked) {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : blocked) sigaddset(&mask, sig);
  ::sigprocmask(SIG_BLOCK, &mask, nullptr);
  memory_fault_install();
  fault(signal_number);
}

// The line, or in the sanitizer build the sanitizer's report.
#ifdef VORN_SANITIZE
const int fault_status = 1;
const char* const fault_report = "AddressSanitizer";
#else
const int fault_status = 128;
const char* const fault_report = "^vorn: memory fault\n$";
#endif

TEST(MemoryFaultDeathTest, AFaultIsReportedWhateverTheMaskAtStart) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  const std::vector<int> masks[] = {{}, {SIGSEGV}, {SIGBUS}, {SIGSEGV, SIGBUS}};
  for (int signal_number : {SIGSEGV, SIGBUS})
    for (const std::vector<int>& blocked : masks) {
      SCOPED_TRACE(::testing::PrintToString(blocked));
      EXPECT_EXIT(fault_with_blocked(signal_number, blocked), ::testing::ExitedWithCode(fault_status), fault_report);
    }
}

#ifndef VORN_SANITIZE
void read_unmapped() {
  memory_fault_install();
  std::fputs("buffered, never flushed", stdout);
  volatile const uint64_t* p = reinterpret_cast<const uint64_t*>(uintptr_t(1) << 46);
  std::printf("%llu", static_cast<unsigned long long>(*p));
}

TEST(MemoryFaultDeathTest, AFaultWritesOneLineAndExitsWith128) {
  EXPECT_EXIT(read_unmapped(), ::testing::ExitedWithCode(128), "^vorn: memory fault\n$");
}

// Frames of 16 KiB down to the given depth, each page written.
__attribute__((noinline)) int deep_frames(size_t depth) {
  volatile char frame[16384];
  for (size_t i = sizeof frame; i > 0; i -= 4096) frame[i - 1] = 1;
  if (depth <= sizeof frame) return frame[0];
  return deep_frames(depth - sizeof frame) + frame[100];
}

// The main thread's stack, grown under a limit on the address space just
// above what the process maps, to half the room it may use.
void grow_stack_past_the_address_space() {
  memory_fault_install();
  rlimit stack;
  ::getrlimit(RLIMIT_STACK, &stack);
  size_t room = stack.rlim_cur == RLIM_INFINITY ? size_t(8) << 20 : std::min<size_t>(stack.rlim_cur, size_t(8) << 20);
  unsigned long pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (!statm || std::fscanf(statm, "%lu", &pages) != 1) std::_Exit(3);
  std::fclose(statm);
  rlimit space{pages * 4096 + (64 << 10), pages * 4096 + (64 << 10)};
  ::setrlimit(RLIMIT_AS, &space);
  std::printf("%d", deep_frames(room / 2));
}

// The stack that cannot grow for want of address space is memory running
// out, as an allocation that fails, not a fault.
TEST(MemoryFaultDeathTest, AStackThatCannotGrowIsMemoryRunningOut) {
  EXPECT_EXIT(grow_stack_past_the_address_space(), ::testing::ExitedWithCode(128), "^vorn: out of memory\n$");
}
#endif

// A raised SIGSEGV is no fault: not the line, not the sanitizer's report.
TEST(MemoryFaultDeathTest, ARaisedSegvKeepsItsDefaultAction) {
  EXPECT_EXIT((memory_fault_install(), std::raise(SIGSEGV)), ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
