// A memory fault ends the run with one line and the error status; the null
// page is the first 4096 addresses.  (The sanitizer build keeps its own
// report and installs no handler.)
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdint>

#include "support/memory_fault.h"

namespace {

TEST(MemoryFault, TheNullPageIsTheFirst4096Addresses) {
  EXPECT_TRUE(address_is_null_page(uint64_t(0)));
  EXPECT_TRUE(address_is_null_page(uint64_t(4095)));
  EXPECT_FALSE(address_is_null_page(uint64_t(4096)));
  EXPECT_FALSE(address_is_null_page(~uint64_t(0)));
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

TEST(MemoryFaultDeathTest, ARaisedSegvKeepsItsDefaultAction) {
  EXPECT_EXIT((memory_fault_install(), std::raise(SIGSEGV)), ::testing::KilledBySignal(SIGSEGV), "");
}
#endif

}  // namespace
