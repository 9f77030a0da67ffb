#include "support/memory_regions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "support/fdout.h"
#include "support/memory_fault.h"
#include "support/platform.h"

void platform_out_of_memory() {
  fdout_last_line("vorn: out of memory\n");
}

#ifdef VORN_SANITIZE
// The sanitizer's allocator, like the C library's, answers a request it
// cannot meet with null instead of ending the process: programs ask for
// blocks through malloc, calloc and realloc and read 0 for a size beyond
// the heap.  The interpreter's own requests still end in
// platform_out_of_memory.  The sanitizer calls this first as it starts,
// before it installs its handlers: the moment to note how the process
// started (memory_fault_note_start).
extern "C" __attribute__((no_sanitize("address", "undefined"))) const char* __asan_default_options() {
  memory_fault_note_start();
  return "allocator_may_return_null=1";
}
// An array holds its element pointers from offset 9 of its block on, which
// the leak check, scanning aligned words only, would not see: the values
// that live arrays hold would be reported as leaks.
extern "C" const char* __lsan_default_options() { return "use_unaligned=1"; }
#endif

namespace {
constexpr size_t region_size = platform_region_size;
struct free_chunk {
  free_chunk* next;
};
free_chunk* free_chunks = nullptr;
platform_memory_counts counts;

// Freed large blocks kept for the next ones, the latest last: a program that
// makes a large text or array again and again reuses the pages of the one it
// dropped instead of having fresh ones cleared.  Every fresh mapping gives
// them back first, as does an allocation that fails, so that keeping them
// adds nothing to the memory that a program's peak needs.
struct kept_block {
  unsigned char* m;
  size_t length;
};
constexpr int kept_most = 4;
constexpr size_t kept_bytes_most = size_t(32) << 20;
kept_block kept[kept_most];
int kept_count = 0;

// Unmaps the kept blocks: true when there were any.
bool kept_release() {
  if (kept_count == 0) return false;
  while (kept_count > 0) {
    --kept_count;
    ::munmap(kept[kept_count].m, kept[kept_count].length);
  }
  counts.kept_bytes = 0;
  return true;
}

// n bytes (a multiple of the page size) mapped from a boundary of `align`
// bytes on: the mapping takes align bytes more than n and unmaps what lies
// outside the aligned block, so that only the block stays mapped (a limit
// on the address space, `ulimit -v`, counts what is mapped).  Null when
// the kernel refuses the mapping.
void* map_aligned(size_t n, size_t align) {
  if (n > SIZE_MAX - align) return nullptr;
  size_t spare = align - 4096;
  void* m = ::mmap(nullptr, n + spare, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) return nullptr;
  uintptr_t start = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (start + align - 1) & ~(align - 1);
  if (aligned > start) ::munmap(m, aligned - start);
  if (uintptr_t tail = start + spare - aligned) ::munmap(reinterpret_cast<void*>(aligned + n), tail);
  return reinterpret_cast<void*>(aligned);
}

// n bytes (a multiple of the page size) mapped from a region boundary on,
// the kernel asked to back them with huge pages: a huge page is cleared
// and mapped at one fault where small pages take one fault per 4 KiB, and
// each fault costs far more than clearing the page it maps (most of all
// under a hypervisor).  That alignment is only a speed-up: where the
// address space has no room for the region more that it takes, the block
// is aligned to a chunk, as the chunk owner table needs.  Null when the
// kernel refuses both.
void* map_regions(size_t n) {
  kept_release();
  void* m = map_aligned(n, region_size);
  if (m) ::madvise(m, n, MADV_HUGEPAGE);
  else m = map_aligned(n, platform_chunk_size);
  if (m) ++counts.mappings;
  return m;
}

// Chunks are cut from regions aligned to their size, a region at a time.
// Where no region can be had, a chunk alone is taken: the chunks cut ahead
// of need are only a speed-up.  Sets *chunks to the number of chunks that
// the block holds.  The sanitizer build keeps the allocator's block, whose
// contents its leak check reads.
void* chunks_alloc(size_t* chunks) {
  *chunks = region_size / platform_chunk_size;
#ifdef VORN_SANITIZE
  void* r = std::aligned_alloc(region_size, region_size);
#else
  void* r = map_regions(region_size);
  if (!r) {
    *chunks = 1;
    r = map_regions(platform_chunk_size);
  }
#endif
  return platform_needed(r);
}

size_t page_rounded(size_t n) {
  size_t page = 4096;
  if (n > SIZE_MAX - page) platform_out_of_memory();
  return (n + page - 1) & ~(page - 1);
}
}  // namespace

const platform_memory_counts& platform_memory_counted() { return counts; }

void* platform_try_malloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  while (!p && kept_release()) p = std::malloc(n ? n : 1);
  return p;
}

void* xmalloc(size_t n) { return platform_needed(platform_try_malloc(n)); }

void* platform_chunk_alloc() {
  static unsigned char* next = nullptr;
  static size_t left = 0;
  if (free_chunks) {
    free_chunk* c = free_chunks;
    free_chunks = c->next;
    return c;
  }
  if (left == 0) next = static_cast<unsigned char*>(chunks_alloc(&left));
  void* chunk = next;
  next += platform_chunk_size;
  --left;
  ++counts.chunks_cut;
  return chunk;
}

void platform_chunk_free(void* chunk) {
  auto* c = static_cast<free_chunk*>(chunk);
  c->next = free_chunks;
  free_chunks = c;
}

namespace {
free_chunk* free_light_chunks = nullptr;
int free_light_count = 0;
constexpr int free_light_most = 64;
constexpr int free_light_warm = 4;
}  // namespace

void* platform_light_chunk_alloc() {
  if (free_light_chunks) {
    free_chunk* c = free_light_chunks;
    free_light_chunks = c->next;
    --free_light_count;
    return c;
  }
#ifdef VORN_SANITIZE
  return platform_needed(std::aligned_alloc(platform_chunk_size, platform_chunk_size));
#else
  kept_release();
  void* m = ::mmap(nullptr, platform_chunk_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) platform_out_of_memory();
  ::madvise(m, platform_chunk_size, MADV_NOHUGEPAGE);
  return m;
#endif
}

void platform_light_chunk_free(void* chunk) {
  if (free_light_count == free_light_most) {
#ifdef VORN_SANITIZE
    std::free(chunk);
#else
    ::munmap(chunk, platform_chunk_size);
#endif
    return;
  }
#ifndef VORN_SANITIZE
  // Past the first few, which a loop of loads reuses, the chunks kept give
  // their pages back: a deep nesting that ended keeps no memory.
  if (free_light_count >= free_light_warm) ::madvise(chunk, platform_chunk_size, MADV_DONTNEED);
#endif
  auto* c = static_cast<free_chunk*>(chunk);
  c->next = free_light_chunks;
  free_light_chunks = c;
  ++free_light_count;
}

// ---- large blocks -----------------------------------------------------------
//
// A block of at least a region is a mapping of its own, made of huge pages
// where it covers whole regions; its first bytes hold the mapping's length.
// The C library maps such blocks in small pages, one fault per 4 KiB.

namespace {
constexpr size_t large_header = 16;

// The kept block that best takes `length` bytes: the smallest that is long
// enough, else the longest.
bool kept_better(size_t a, size_t b, size_t length) {
  bool a_fits = a >= length, b_fits = b >= length;
  if (a_fits != b_fits) return a_fits;
  return a_fits ? a < b : a > b;
}

int kept_best(size_t length) {
  int best = 0;
  for (int i = 1; i < kept_count; ++i)
    if (kept_better(kept[i].length, kept[best].length, length)) best = i;
  return best;
}

// A kept block remapped to `length` bytes (its pages kept, a shorter one
// extended by fresh pages, a longer one cut), or null when none is kept or
// the remapping fails.
unsigned char* kept_take(size_t length) {
  if (kept_count == 0) return nullptr;
  int i = kept_best(length);
  kept_block b = kept[i];
  kept[i] = kept[--kept_count];
  counts.kept_bytes -= b.length;
  if (b.length == length) return b.m;
  void* q = ::mremap(b.m, b.length, length, MREMAP_MAYMOVE);
  if (q != MAP_FAILED) return static_cast<unsigned char*>(q);
  ::munmap(b.m, b.length);
  return nullptr;
}

void kept_give(unsigned char* m, size_t length) {
  if (length > kept_bytes_most - counts.kept_bytes || kept_count == kept_most) {
    ::munmap(m, length);
    return;
  }
  kept[kept_count++] = {m, length};
  counts.kept_bytes += length;
}
}  // namespace

void* platform_large_try_alloc(size_t n) {
#ifdef VORN_SANITIZE
  return platform_try_malloc(n);
#else
  if (n > SIZE_MAX - large_header - 4096) return nullptr;
  size_t length = page_rounded(n + large_header);
  unsigned char* m = kept_take(length);
  if (!m) m = static_cast<unsigned char*>(map_regions(length));
  if (!m) return nullptr;
  std::memcpy(m, &length, sizeof length);
  return m + large_header;
#endif
}

void* platform_large_alloc(size_t n) { return platform_needed(platform_large_try_alloc(n)); }

void platform_large_free(void* p) {
#ifdef VORN_SANITIZE
  std::free(p);
#else
  unsigned char* m = static_cast<unsigned char*>(p) - large_header;
  size_t length;
  std::memcpy(&length, m, sizeof length);
  kept_give(m, length);
#endif
}

size_t platform_large_capacity(const void* p) {
#ifdef VORN_SANITIZE
  return platform_block_capacity(p);
#else
  const unsigned char* m = static_cast<const unsigned char*>(p) - large_header;
  size_t length;
  std::memcpy(&length, m, sizeof length);
  return length - large_header;
#endif
}

size_t platform_block_capacity(const void* p) { return ::malloc_usable_size(const_cast<void*>(p)); }

void* platform_buffer_alloc(size_t n) { return n >= platform_large_size ? platform_large_alloc(n) : xmalloc(n); }

void platform_buffer_free(void* p, size_t n) {
  if (n >= platform_large_size) platform_large_free(p);
  else std::free(p);
}

// ---- stacks -----------------------------------------------------------------

void* platform_stack_try_grow(void* p, size_t from, size_t to) {
  void* q;
  if (to >= platform_stack_mapped) {
    if (from >= platform_stack_mapped) {
      kept_release();
      q = ::mremap(p, from, to, MREMAP_MAYMOVE);
      return q == MAP_FAILED ? nullptr : q;
    }
    if (to > SIZE_MAX - 4096) return nullptr;
    q = map_regions(page_rounded(to));
    if (!q) return nullptr;
    if (from) std::memcpy(q, p, from);
    std::free(p);
    return q;
  }
  q = std::realloc(p, to);
  while (!q && kept_release()) q = std::realloc(p, to);
  return q;
}

void* platform_stack_grow(void* p, size_t from, size_t to) {
  return platform_needed(platform_stack_try_grow(p, from, to));
}

void platform_stack_free(void* p, size_t size) {
  if (size >= platform_stack_mapped) {
    ::munmap(p, size);
    return;
  }
  std::free(p);
}

namespace {
// operator new tries again after the kept blocks are given back.
void new_failed() {
  if (!kept_release()) platform_out_of_memory();
}
}  // namespace

void platform_install_new_handler() { std::set_new_handler(new_failed); }
