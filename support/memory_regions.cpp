#include "support/memory_regions.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <unistd.h>

#include "support/platform.h"

void platform_out_of_memory() {
  static const char msg[] = "vorn: out of memory\n";
  ssize_t ignored = ::write(2, msg, sizeof msg - 1);
  (void)ignored;
  ::_exit(exit_status_of_code(0x80000000u));
}

#ifdef VORN_SANITIZE
// The sanitizer's allocator, like the C library's, answers a request it
// cannot meet with null instead of ending the process: programs ask for
// blocks through malloc, calloc and realloc and read 0 for a size beyond
// the heap.  The interpreter's own requests still end in
// platform_out_of_memory.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
#endif

void* xmalloc(size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) platform_out_of_memory();
  return p;
}

namespace {
constexpr size_t region_size = size_t(1) << 21;
struct free_chunk {
  free_chunk* next;
};
free_chunk* free_chunks = nullptr;

// A region aligned to its size.  The C library's aligned_alloc maps twice
// the size for it and keeps the unused half mapped, which doubles the
// address space that the heap takes (a limit on it, `ulimit -v`, counts
// that half); mapping the double here and unmapping what lies outside the
// aligned region keeps only the region.  The sanitizer build keeps the
// allocator's block, whose contents its leak check reads.
void* region_alloc() {
#ifdef VORN_SANITIZE
  void* r = std::aligned_alloc(region_size, region_size);
  if (!r) platform_out_of_memory();
  return r;
#else
  void* m = ::mmap(nullptr, 2 * region_size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (m == MAP_FAILED) platform_out_of_memory();
  uintptr_t start = reinterpret_cast<uintptr_t>(m);
  uintptr_t aligned = (start + region_size - 1) & ~(region_size - 1);
  if (aligned > start) ::munmap(m, aligned - start);
  if (uintptr_t tail = start + region_size - aligned) ::munmap(reinterpret_cast<void*>(aligned + region_size), tail);
  return reinterpret_cast<void*>(aligned);
#endif
}
}  // namespace

void* platform_chunk_alloc() {
  static unsigned char* next = nullptr;
  static size_t left = 0;
  if (free_chunks) {
    free_chunk* c = free_chunks;
    free_chunks = c->next;
    return c;
  }
  if (left == 0) {
    next = static_cast<unsigned char*>(region_alloc());
    ::madvise(next, region_size, MADV_HUGEPAGE);
    left = region_size / platform_chunk_size;
  }
  void* chunk = next;
  next += platform_chunk_size;
  --left;
  return chunk;
}

void platform_chunk_free(void* chunk) {
  auto* c = static_cast<free_chunk*>(chunk);
  c->next = free_chunks;
  free_chunks = c;
}

namespace {
// Stacks below this size live in the general allocator.
constexpr size_t stack_mapped = size_t(1) << 20;
}  // namespace

void* platform_stack_grow(void* p, size_t from, size_t to) {
  void* q;
  if (to < stack_mapped) {
    q = std::realloc(p, to);
    if (!q) platform_out_of_memory();
    return q;
  }
  if (from >= stack_mapped) {
    q = ::mremap(p, from, to, MREMAP_MAYMOVE);
  } else {
    q = ::mmap(nullptr, to, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (q != MAP_FAILED && from) std::memcpy(q, p, from);
    if (q != MAP_FAILED) std::free(p);
  }
  if (q == MAP_FAILED) platform_out_of_memory();
  return q;
}

void platform_stack_free(void* p, size_t size) {
  if (size >= stack_mapped) ::munmap(p, size);
  else std::free(p);
}

void platform_install_new_handler() { std::set_new_handler(platform_out_of_memory); }
