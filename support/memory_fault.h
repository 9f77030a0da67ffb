// Raw addresses that programs hand to the C library and byte access
// built-ins.
//
// The interpreter keeps no table of blocks, streams or buffers: an address
// that a program gives is its own, as in C.  Two rules keep the common
// mistakes from crashing the process:
//
// - The null page.  An address below 4096 is never memory a program owns.
//   Where the C library would read or write through it, a built-in gives
//   the documented result for a null argument where there is one, and
//   otherwise Z with nothing called (address_is_null_page).  Where only the
//   kernel reads the address, it is passed on and the call fails by itself.
// - Any other bad address faults.  The fault ends the run with the line
//   "vorn: memory fault" (or "vorn: out of memory" when it is the main
//   thread's stack failing to grow, support/native_stack.h) on the error
//   stream (vorn's own lines:
//   support/fdout.h) and the error status 128, written on an alternate
//   signal stack with write and _exit; buffered C streams are not flushed,
//   as with abort.  So whatever the two signals' mask at start: they are
//   unblocked for vorn's own work, and a command of `system` gets the mask
//   that vorn started with.  A SIGSEGV or SIGBUS that a program
//   sends itself (raise), or that another process sends, has the effect it
//   had as vorn started (support/start_signals.h): none when it was
//   ignored or blocked, else the signal's default action.  Inside a call
//   that may wait, one ignored or blocked at start is so again, and a real
//   fault there ends the process by its signal, as in C.  The sanitizer
//   build keeps the sanitizer's own report: its handler hands a real fault
//   to the action that the sanitizer installed, and the rest holds there
//   too.
#pragma once
#include <cstdint>

constexpr uint64_t null_page_size = 4096;

inline bool address_is_null_page(uint64_t address) { return address < null_page_size; }
inline bool address_is_null_page(const void* p) { return address_is_null_page(reinterpret_cast<uintptr_t>(p)); }

// Installs the handler for SIGSEGV and SIGBUS (once).
void memory_fault_install();

#ifdef VORN_SANITIZE
// Notes whether the two signals were ignored at start, before the
// sanitizer puts its own action in their place: called from the hook that
// the sanitizer calls first as it starts (support/memory_regions.cpp).
void memory_fault_note_start();
#endif
