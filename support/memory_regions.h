// The memory the interpreter takes for itself: allocation that never
// returns null, the chunks of the cell pools and the continuation, and the
// growing stacks.
#pragma once
#include <cstddef>

// Allocation that never returns null: on exhaustion the process ends with a
// one-line message on descriptor 2 and the error exit status.
void* xmalloc(size_t n);
[[noreturn]] void platform_out_of_memory();
// A block of platform_chunk_size bytes aligned to its size, for the pools of
// small blocks and the continuation's frames.  Chunks come from
// regions of 2 MiB that the kernel is asked to back with huge pages, so a
// program that builds large structures takes one page fault per region
// rather than one per 4 KiB page.
constexpr size_t platform_chunk_size = size_t(1) << 18;
void* platform_chunk_alloc();
// Gives a chunk back for the next platform_chunk_alloc.
void platform_chunk_free(void* chunk);
// A stack's block of `from` bytes (null for 0) grown to `to` bytes, its
// contents kept.  Large blocks are mappings of their own that grow by
// remapping their pages rather than by copying them (realloc copies once its
// threshold for mappings has risen).  Freed with platform_stack_free and the
// same size.
void* platform_stack_grow(void* p, size_t from, size_t to);
void platform_stack_free(void* p, size_t size);
// Installs the out-of-memory handler for operator new.
void platform_install_new_handler();
