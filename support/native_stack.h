// Room on the native stack for work that nests as deep as programs make it:
// run-time loading inside run-time loading, each level of which runs the
// reader, the linker and a machine of its own.
//
// Such work runs on the stack in use while it has `room` bytes left, and
// otherwise on a stack of its own, mapped for it (its untouched pages cost
// nothing) and given back when the work returns.  So the depth is bounded
// by memory, as the machine's continuation is, not by the main thread's
// stack.  When no memory is left for a new stack, or the main thread's
// stack cannot grow into its room for want of address space, the process
// ends as any exhausted allocation ends it ("vorn: out of memory").  A stack
// that overflows all the same meets a guard page: a memory fault.  The
// switch is written for x86-64; elsewhere the work stays on the stack in
// use.
#pragma once
#include <cstddef>
#include <type_traits>

// The size of each stack mapped for nested work.
constexpr size_t native_stack_segment_size = size_t(64) << 20;

// Calls fn(arg) on the stack in use when it has room bytes left (room at
// most half a segment), else on a new stack.
void native_stack_call_with_room(size_t room, void (*fn)(void*), void* arg);

template <class F>
void native_stack_with_room(size_t room, F&& f) {
  using work = std::remove_reference_t<F>;
  native_stack_call_with_room(room, [](void* p) { (*static_cast<work*>(p))(); }, &f);
}

// The bytes left on the stack in use (for tests).
size_t native_stack_left();

// Notes where the main thread's stack lies, if not yet done; call on the
// main thread, near its top (as it starts).
void native_stack_find();
// Whether a memory fault at the address is the main thread's stack failing
// to grow into the room it may use, for want of address space: the kernel
// grows it on any access there while it can.  Safe in a signal handler;
// false until native_stack_find.
bool native_stack_growth_failed(const void* address);
