// Memory blocks: malloc, calloc, realloc and free, and the byte-block
// functions memchr, memcmp, memcpy/memmove (one handler: overlapping blocks
// copy as if through a separate buffer), memset and bzero.
//
// Blocks and addresses are plain integers; the interpreter keeps no record
// of the blocks a program holds.  Sizes go to size_t whole (a negative one
// is enormous, and an allocation of it gives 0); the byte of memchr and
// memset is the low 8 bits of an int.  An address in the null page is
// refused with Z, except by free and realloc, which take it as null.
#include <cstdlib>
#include <cstring>

#include "builtins/binding.h"
#include "builtins/families.h"

namespace {

c_int malloc_call(c_int n) { return c_address(std::malloc(n.u64())); }

c_int calloc_call(c_int count, c_int size) { return c_address(std::calloc(count.u64(), size.u64())); }

// A failed realloc leaves the block as it was.
c_int realloc_call(c_addr_or_null block, c_int n) { return c_address(std::realloc(block.p, n.u64())); }

void free_call(c_addr_or_null block) { std::free(block.p); }

c_int memchr_call(c_addr block, c_int byte, c_int n) { return c_address(std::memchr(block.p, byte.i32(), n.u64())); }

c_int memcmp_call(c_addr first, c_addr second, c_int n) { return c_int{std::memcmp(first.p, second.p, n.u64())}; }

c_int memmove_call(c_addr destination, c_addr source, c_int n) {
  return c_address(std::memmove(destination.p, source.p, n.u64()));
}

c_int memset_call(c_addr block, c_int byte, c_int n) { return c_address(std::memset(block.p, byte.i32(), n.u64())); }

// bzero checks its length: a negative one gives Z, zero writes nothing at
// any address.
value bzero_call(c_int block, c_int n) {
  if (n.v < 0) return leaf_z();
  if (n.v > 0) {
    if (address_is_null_page(block.u64())) return leaf_z();
    std::memset(reinterpret_cast<void*>(static_cast<uintptr_t>(block.v)), 0, n.u64());
  }
  return leaf_unit();
}

}  // namespace

const builtin_row memory_rows[] = {
    c_row<malloc_call>("malloc"),
    c_row<calloc_call>("calloc"),
    c_row<realloc_call>("realloc"),
    c_row<free_call>("free"),
    c_row<memchr_call>("memchr"),
    c_row<memcmp_call>("memcmp"),
    writes_by_address(c_row<memmove_call>("memcpy")),
    writes_by_address(c_row<memmove_call>("memmove")),
    writes_by_address(c_row<memset_call>("memset")),
    writes_by_address(c_row<bzero_call>("bzero")),
    {nullptr, 0, nullptr},
};
