// The memory the interpreter takes for itself: allocation that never
// returns null, the chunks of the cell pools and the continuation, and the
// growing stacks.
#pragma once
#include <cstddef>
#include <cstdint>

// Allocation that never returns null: on exhaustion the process ends with a
// one-line message on the error stream (vorn's own lines: support/fdout.h)
// and the error exit status.
void* xmalloc(size_t n);
// As xmalloc, but null when the memory cannot be had: for room reserved
// ahead of need, which is only a speed-up and gives way to the exact size.
void* platform_try_malloc(size_t n);
[[noreturn]] void platform_out_of_memory();
// p, which a try-allocation gave; when it is null, the process ends as
// platform_out_of_memory ends it.  Turns each try-allocation below into
// the allocation that never returns null.
inline void* platform_needed(void* p) {
  if (!p) platform_out_of_memory();
  return p;
}
// Memory is mapped in regions of 2 MiB, aligned to their size, that the
// kernel is asked to back with huge pages, so that a program that builds
// large structures takes one page fault per region rather than one per
// 4 KiB page.
constexpr size_t platform_region_size = size_t(1) << 21;
// A block of platform_chunk_size bytes aligned to its size, for the pools of
// small blocks and the continuation's frames, cut from regions.
constexpr size_t platform_chunk_size = size_t(1) << 18;
void* platform_chunk_alloc();
// Gives a chunk back for the next platform_chunk_alloc.
void platform_chunk_free(void* chunk);
// A block of platform_chunk_size bytes for a stack that usually stays
// small (the continuation of an evaluation nested in another, as run-time
// loading makes): a mapping of its own in small pages, so that it costs
// the pages it touches, not a huge page, and an evaluation nested ten
// thousand deep takes megabytes, not gigabytes.  A few freed ones are kept
// for the next.
void* platform_light_chunk_alloc();
void platform_light_chunk_free(void* chunk);
// A block of n bytes, n at least platform_large_size, in a mapping of its
// own made of regions; freed with platform_large_free, which keeps a few
// freed blocks for the next ones.  The sanitizer build takes it from the
// general allocator.
constexpr size_t platform_large_size = platform_region_size;
void* platform_large_alloc(size_t n);
// As platform_large_alloc, but null when the memory cannot be had.
void* platform_large_try_alloc(size_t n);
void platform_large_free(void* p);
// The bytes a large block holds from p on: n rounded up to whole pages, less
// the mapping's own record (the sanitizer build: the n asked for).
size_t platform_large_capacity(const void* p);
// The bytes a block of the general allocator (xmalloc) holds: at least the
// n asked for.
size_t platform_block_capacity(const void* p);
// A buffer of n bytes that never fails: a large block from n =
// platform_large_size on, else the general allocator's.  Freed with
// platform_buffer_free and the same size.
void* platform_buffer_alloc(size_t n);
void platform_buffer_free(void* p, size_t n);
// A stack's block of `from` bytes (null for 0) grown to `to` bytes, its
// contents kept.  Blocks of platform_stack_mapped bytes and more are
// mappings of regions that grow by remapping their pages rather than by
// copying them (realloc copies once its threshold for mappings has risen).
// Freed with platform_stack_free and the same size.
constexpr size_t platform_stack_mapped = platform_region_size;
void* platform_stack_grow(void* p, size_t from, size_t to);
// As platform_stack_grow, but null when the memory cannot be had, the
// block at p then kept as it was.
void* platform_stack_try_grow(void* p, size_t from, size_t to);
void platform_stack_free(void* p, size_t size);
// What has been mapped so far, for tests that bound it.
struct platform_memory_counts {
  int64_t mappings = 0;    // regions and blocks of regions mapped
  int64_t chunks_cut = 0;  // chunks cut from regions (not reused ones)
  size_t kept_bytes = 0;   // freed large blocks kept for reuse
};
const platform_memory_counts& platform_memory_counted();
// Installs the out-of-memory handler for operator new.
void platform_install_new_handler();
