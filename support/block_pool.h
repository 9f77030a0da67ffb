// A pool of blocks of one size, for small records made and freed by the
// million (application cells, the shapes of interned terms): the blocks
// are cut from the interpreter's chunks (support/memory_regions.h), so that
// a chunk serves thousands of them with one allocation, and a freed block
// goes on a free list, linked through its first word, for the next.  The
// chunks stay with the pool.
#pragma once
#include <cstddef>

#include "support/memory_regions.h"

template <size_t block_size>
class block_pool {
  static_assert(block_size >= sizeof(void*) && block_size % alignof(void*) == 0);

 public:
  void* take() {
    if (!free_) refill();
    free_block* f = free_;
    free_ = f->next;
    return f;
  }
  void give(void* p) {
    auto* f = static_cast<free_block*>(p);
    f->next = free_;
    free_ = f;
  }

 private:
  struct free_block {
    free_block* next;
  };
  void refill() {
    auto* chunk = static_cast<unsigned char*>(platform_chunk_alloc());
    for (size_t i = platform_chunk_size / block_size; i-- > 0;) give(chunk + i * block_size);
  }
  free_block* free_ = nullptr;
};
