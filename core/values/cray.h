// Arrays: fixed-length sequences of values held in one leaf.
//
// The leaf's tag byte is a newline; the header's cell_field holds the
// element count n, and n slots of 8 bytes follow the tag directly (so they
// are not aligned): slot i holds the cell of element i, owning one
// reference, or null for an empty slot.  The block has no closing NUL.
//
// Reading an empty slot gives a new leaf "Z"; storing or adding a leaf
// whose first byte is "U" makes an empty slot.  Arrays are not changed once
// shared: cray_set changes an array in place, and cray_append grows one,
// and their callers only apply them to an array no one else holds (taking
// a cray_clone, or a new array, otherwise).
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/terms/shapes.h"

// The largest element count (the width of cell_field).  The operations that
// grow an array give the leaf "Z" instead of an array longer than this;
// the built-ins test it first.
constexpr int64_t cray_max_count = 0x3ffffff;

// True when v is an array leaf.
inline bool cray_is(const value& v) { return leaf_tag(v.c) == tags::cray; }
// v must be an array (a failed check otherwise).  Only reads v.
void cray_expect(const value& v);
// Element count of an array.  Only reads c.
inline int64_t cray_count(const value& c) { return static_cast<int64_t>(cell_field(c.c)); }
// The cell in slot i, null for an empty slot (no reference added).
inline cell* cray_slot(const cell* c, int64_t i) {
  cell* e;
  std::memcpy(&e, leaf_bytes(c) + 1 + 8 * i, sizeof e);
  return e;
}
// Element i (0 <= i < count, not checked), or a new leaf "Z" for an empty
// slot.  Only reads c.
value cray_get(const value& c, int64_t i);

// A new array: the elements of a, then those of b.
value cray_concat(value a, value b);
// A new array: the elements of c, then x.
value cray_push_back(value c, value x);
// A new array: x, then the elements of c.
value cray_push_front(value x, value c);
// The elements of c, then x, c being one that nothing else holds (its
// caller's handle is its only holder that reads it again): c itself,
// grown, when its block has room for one more slot, else a new array whose
// block has room for as many slots again (c is dropped), so that a loop of
// appends copies each slot a bounded number of times.  x must not be c.
value cray_append(value c, value x);
// The slots that building and growing arrays has copied since the start
// (the slots of a new array, those of a grown one moved to a new block),
// for tests that bound the work of a loop of appends.
int64_t cray_slots_copied();
// A new unshared array with the same elements (the block is copied whole,
// header bits included, with a reference count of 1).
value cray_clone(value c);
// Stores x in slot i of c in place (a "U" leaf empties the slot).  The
// caller holds c unshared and checks the index.
void cray_set(const value& c, int64_t i, value x);
// The same with x's owned cell.  The old element is released after x is
// stored, which keeps x alive when it is that element.
inline void cray_put(cell* c, int64_t i, cell* x) {
  cell* old = cray_slot(c, i);
  if (leaf_tag(x) == tags::unset) {
    cell_release(x);
    x = nullptr;
  }
  std::memcpy(leaf_bytes(c) + 1 + 8 * i, &x, sizeof x);
  cell_release(old);
}
// The list ((J e0) ((J e1) ... ((J e(n-1)) K))); an empty slot gives "Z".
value cray_to_list(value c);

// A new array of n empty slots (0 <= n <= cray_max_count).
value cray_make_empty(int64_t n);
// Copies n slots of src, from slot `from` on, into the fresh array dst from
// slot `at` on; every element copied gains a reference.
void cray_copy_slots(cell* dst, int64_t at, const cell* src, int64_t from, int64_t n);
// A new array of the n slots of c from slot `from` on.
value cray_slice(const value& c, int64_t from, int64_t n);
