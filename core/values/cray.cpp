#include "core/values/cray.h"

#include <utility>

#include "core/terms/shapes.h"
#include "core/terms/shared_leaf.h"

namespace {

inline void slot_store(cell* c, int64_t i, cell* e) { std::memcpy(leaf_bytes(c) + 1 + 8 * i, &e, sizeof e); }

inline bool is_unset(const value& x) { return leaf_tag(x.c) == tags::unset; }

// The cell a pushed value leaves in its slot: null for "U".
cell* slot_of(value& x) { return is_unset(x) ? nullptr : x.take(); }

int64_t slots_copied = 0;

}  // namespace

int64_t cray_slots_copied() { return slots_copied; }

void cray_expect(const value& v) { CHECK_B(cray_is(v)); }

void cray_copy_slots(cell* dst, int64_t at, const cell* src, int64_t from, int64_t n) {
  if (n == 0) return;
  slots_copied += n;
  std::memcpy(leaf_bytes(dst) + 1 + 8 * at, leaf_bytes(src) + 1 + 8 * from, static_cast<size_t>(8 * n));
  for (int64_t i = 0; i < n; ++i)
    if (cell* e = cray_slot(src, from + i)) cell_retain(e);
}

value cray_slice(const value& c, int64_t from, int64_t n) {
  value r = cray_make_empty(n);
  cray_copy_slots(r.c, 0, c.c, from, n);
  return r;
}

value cray_make_empty(int64_t n) {
  CHECK_B(n >= 0 && n <= cray_max_count);
  cell* c = cell_array_alloc(n);
  if (n) std::memset(leaf_bytes(c) + 1, 0, static_cast<size_t>(8 * n));
  return value_of(c);
}

value cray_get(const value& c, int64_t i) {
  cell* e = cray_slot(c.c, i);
  if (!e) return leaf_of_tag(tags::fail);
  return value_of(e);
}

value cray_concat(value a, value b) {
  cray_expect(a);
  cray_expect(b);
  int64_t na = cray_count(a), nb = cray_count(b);
  if (na + nb > cray_max_count) return leaf_of_tag(tags::fail);
  cell* c = cell_array_alloc(na + nb);
  cray_copy_slots(c, 0, a.c, 0, na);
  cray_copy_slots(c, na, b.c, 0, nb);
  return value_of(c);
}

value cray_push_back(value c, value x) {
  cray_expect(c);
  int64_t n = cray_count(c);
  if (n + 1 > cray_max_count) return leaf_of_tag(tags::fail);
  cell* r = cell_array_alloc(n + 1);
  cray_copy_slots(r, 0, c.c, 0, n);
  slot_store(r, n, slot_of(x));
  return value_of(r);
}

value cray_append(value c, value x) {
  cray_expect(c);
  CHECK_B(c.c != x.c);
  int64_t n = cray_count(c);
  if (n + 1 > cray_max_count) return leaf_of_tag(tags::fail);
  // The tag and the slots (an array has no NUL); no room to spare for an
  // empty array grown once.
  cell* r = cell_leaf_grow(c.c, 1, 1 + 8 * (n + 1), 1 + 8 * cray_max_count, n != 0);
  // A grown array's elements gain a reference each in the new block and
  // lose it again when the old one is released.
  if (r != c.c) cray_copy_slots(r, 0, c.c, 0, n);
  slot_store(r, n, slot_of(x));
  cell_field_store(r, static_cast<uint64_t>(n + 1));
  return r == c.c ? c : value_of(r);
}

value cray_push_front(value x, value c) {
  cray_expect(c);
  int64_t n = cray_count(c);
  if (n + 1 > cray_max_count) return leaf_of_tag(tags::fail);
  cell* r = cell_array_alloc(n + 1);
  slot_store(r, 0, slot_of(x));
  cray_copy_slots(r, 1, c.c, 0, n);
  return value_of(r);
}

value cray_clone(value c) {
  int64_t n = cray_count(c);
  cell* r = cell_array_alloc(n);
  r->header = (c.c->header & ~cell_count_mask) | 1;
  cray_copy_slots(r, 0, c.c, 0, n);
  return value(r);
}

void cray_set(const value& c, int64_t i, value x) { cray_put(c.c, i, x.take()); }

value cray_to_list(value c) {
  cray_expect(c);
  shared_leaf j(tags::list);
  value list = leaf_of_tag(tags::yes);
  for (int64_t i = cray_count(c) - 1; i >= 0; --i) list = apply2(j.get(), cray_get(c, i), std::move(list));
  return list;
}
