#include "support/native_stack.h"

#include <pthread.h>
#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <cstdint>
#include <utility>

#include "support/check.h"
#include "support/memory_regions.h"

#ifdef VORN_SANITIZE
#include <sanitizer/asan_interface.h>
#include <sanitizer/common_interface_defs.h>
#include <sanitizer/lsan_interface.h>
#endif

// Calls fn(arg) with the stack pointer at top (16-byte aligned), and comes
// back to the stack it was called on.  The frame pointer keeps the way
// back, which the unwind information describes, so that debuggers and the
// sanitizers' reports follow the calls across the switch.
extern "C" void vorn_call_on_stack(void* arg, void (*fn)(void*), void* top);

#if defined(__x86_64__)
asm(R"(
    .pushsection .text
    .p2align 4
    .globl vorn_call_on_stack
    .hidden vorn_call_on_stack
    .type vorn_call_on_stack, @function
vorn_call_on_stack:
    .cfi_startproc
    pushq %rbp
    .cfi_def_cfa_offset 16
    .cfi_offset %rbp, -16
    movq %rsp, %rbp
    .cfi_def_cfa_register %rbp
    movq %rdx, %rsp
    callq *%rsi
    movq %rbp, %rsp
    popq %rbp
    .cfi_def_cfa %rsp, 8
    ret
    .cfi_endproc
    .size vorn_call_on_stack, .-vorn_call_on_stack
    .popsection
)");
#define VORN_STACK_SWITCH 1
#endif

namespace {

// The main thread's stack is used up to this much, or its limit when that
// is smaller: the size that a stack without a limit is taken to have.
constexpr size_t main_stack_most = size_t(8) << 20;
// The lowest bytes of a mapped stack are never mapped for access, so that
// an overflow faults; larger than any one frame.
constexpr size_t guard_size = size_t(64) << 10;

// The lowest address that the stack in use may reach, and its top; 0 until
// the main thread's are known.
uintptr_t stack_low = 0;
uintptr_t stack_top = 0;
// The main thread's stack, from the lowest address that it may grow to up
// to its top; 0 until known.
uintptr_t main_low = 0;
uintptr_t main_top = 0;

uintptr_t stack_pointer() { return reinterpret_cast<uintptr_t>(__builtin_frame_address(0)); }

void find_main_stack() {
  void* addr = nullptr;
  size_t size = 0;
  pthread_attr_t attr;
  if (pthread_getattr_np(pthread_self(), &attr) == 0) {
    pthread_attr_getstack(&attr, &addr, &size);
    pthread_attr_destroy(&attr);
  }
  stack_top = addr ? reinterpret_cast<uintptr_t>(addr) + size : stack_pointer();
  size_t usable = size ? std::min(size, main_stack_most) : main_stack_most;
  stack_low = stack_top - usable + guard_size;
  main_low = stack_top - usable;
  main_top = stack_top;
}

#ifdef VORN_STACK_SWITCH
// A stack given back, kept for the next: nested work near the edge of a
// stack maps no new one on every call.
char* spare = nullptr;

char* segment_take() {
  if (spare) return std::exchange(spare, nullptr);
  void* m = ::mmap(nullptr, native_stack_segment_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                   -1, 0);
  if (m == MAP_FAILED) platform_out_of_memory();
  ::mprotect(m, guard_size, PROT_NONE);
  return static_cast<char*>(m);
}

void segment_give(char* s) {
#ifdef VORN_SANITIZE
  // Frames that ended by a way the sanitizer did not see leave no marks on
  // memory that the mapping may serve next.
  __asan_unpoison_memory_region(s + guard_size, native_stack_segment_size - guard_size);
#endif
  if (!spare) {
    // Kept without the pages that deep work touched.
    ::madvise(s + guard_size, native_stack_segment_size - guard_size, MADV_DONTNEED);
    spare = s;
    return;
  }
  ::munmap(s, native_stack_segment_size);
}

// The work, and the stack it was called from (for the sanitizer, which is
// told of each switch).
struct segment_call {
  void (*fn)(void*);
  void* arg;
  const void* from_bottom = nullptr;
  size_t from_size = 0;
};

void on_segment(void* p) {
  auto* c = static_cast<segment_call*>(p);
#ifdef VORN_SANITIZE
  __sanitizer_finish_switch_fiber(nullptr, &c->from_bottom, &c->from_size);
#endif
  c->fn(c->arg);
#ifdef VORN_SANITIZE
  __sanitizer_start_switch_fiber(nullptr, c->from_bottom, c->from_size);
#endif
}

void call_on_segment(void (*fn)(void*), void* arg) {
  char* s = segment_take();
  uintptr_t outer_low = stack_low, outer_top = stack_top;
  stack_low = reinterpret_cast<uintptr_t>(s) + guard_size;
  stack_top = reinterpret_cast<uintptr_t>(s) + native_stack_segment_size;
  segment_call c{fn, arg};
#ifdef VORN_SANITIZE
  // The leak check reads the stack in use only: what the frames left
  // behind hold must stay seen, should the process end up here (exit, an
  // interrupt).
  uintptr_t held_from = stack_pointer();
  __lsan_register_root_region(reinterpret_cast<void*>(held_from), outer_top - held_from);
  void* fake_stack = nullptr;
  __sanitizer_start_switch_fiber(&fake_stack, s + guard_size, native_stack_segment_size - guard_size);
#endif
  vorn_call_on_stack(&c, on_segment, s + native_stack_segment_size);
#ifdef VORN_SANITIZE
  __sanitizer_finish_switch_fiber(fake_stack, nullptr, nullptr);
  __lsan_unregister_root_region(reinterpret_cast<void*>(held_from), outer_top - held_from);
#endif
  stack_low = outer_low;
  stack_top = outer_top;
  segment_give(s);
}
#endif

}  // namespace

void native_stack_find() {
  if (main_top) return;
  // Without reading the process's maps, as finding the stack's bounds does
  // (at the first nested work): from here down by its limit, less a guard's
  // size for what lies above here (the environment, the first frames), so
  // that an overflow past the limit stays a fault.
  rlimit limit;
  size_t usable = main_stack_most;
  if (::getrlimit(RLIMIT_STACK, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
    usable = std::min<size_t>(limit.rlim_cur, main_stack_most);
  main_top = stack_pointer();
  main_low = main_top - usable + guard_size;
}

bool native_stack_growth_failed(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  return a >= main_low && a < main_top;
}

size_t native_stack_left() {
  if (stack_low == 0) find_main_stack();
  uintptr_t sp = stack_pointer();
  return sp > stack_low ? sp - stack_low : 0;
}

void native_stack_call_with_room(size_t room, void (*fn)(void*), void* arg) {
  CHECK_S(room <= native_stack_segment_size / 2);
#ifdef VORN_STACK_SWITCH
  if (native_stack_left() < room) return call_on_segment(fn, arg);
#endif
  fn(arg);
}
