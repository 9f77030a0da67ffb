// Cells and values: the reference-counted term graph.
//
// A cell is a leaf (a byte text whose first byte, the tag, gives its kind)
// or an application of a function part to an argument part.  Every cell
// starts with one 64-bit header word:
//
//   bits  0-29  reference count
//   bits 30-55  cell_field: a per-kind cache (text length, element count,
//               back-quote number, free-variable mask, bracket-data size)
//   bits 56-61  cell_arity + 52, written by the annotator
//   bit  62     pending, written by the annotator
//   bit  63     leaf flag
//
// A leaf block is header, text bytes, NUL (arrays have no NUL); an
// application is header, left, right.  `value` is the owning handle: copying
// retains, destruction releases; a value passed by value is consumed.
#pragma once
#include <cstdint>
#include <cstring>

#include "support/check.h"
#include "support/str.h"

struct cell {
  uint64_t header;
};

struct app_cell {
  uint64_t header;
  cell* left;
  cell* right;
};

constexpr uint64_t cell_count_mask = (uint64_t(1) << 30) - 1;
constexpr int cell_field_shift = 30;
constexpr uint64_t cell_field_limit = uint64_t(1) << 26;
constexpr uint64_t cell_field_mask = (cell_field_limit - 1) << cell_field_shift;
constexpr int cell_arity_shift = 56;
constexpr uint64_t cell_arity_mask = uint64_t(0x3f) << cell_arity_shift;
constexpr uint64_t cell_pending_bit = uint64_t(1) << 62;
constexpr uint64_t cell_leaf_bit = uint64_t(1) << 63;

inline bool cell_is_leaf(const cell* c) { return (c->header & cell_leaf_bit) != 0; }
inline unsigned char* leaf_bytes(cell* c) { return reinterpret_cast<unsigned char*>(c) + 8; }
inline const unsigned char* leaf_bytes(const cell* c) { return reinterpret_cast<const unsigned char*>(c) + 8; }
inline cell* cell_left(const cell* c) { return reinterpret_cast<const app_cell*>(c)->left; }
inline cell* cell_right(const cell* c) { return reinterpret_cast<const app_cell*>(c)->right; }
inline uint64_t cell_count(const cell* c) { return c->header & cell_count_mask; }
inline uint64_t cell_field(const cell* c) { return (c->header & cell_field_mask) >> cell_field_shift; }
inline void cell_field_store(cell* c, uint64_t x) {
  c->header = (c->header & ~cell_field_mask) | ((x << cell_field_shift) & cell_field_mask);
}
// Top byte without the leaf flag: 0 = not annotated, 64 = bracket data.
inline unsigned cell_mark(const cell* c) { return static_cast<unsigned>((c->header >> 56) & 0x7f); }
inline bool cell_annotated(const cell* c) { return cell_mark(c) != 0; }
inline bool cell_is_zits_mark(const cell* c) { return cell_mark(c) == 64; }
inline int64_t cell_arity(const cell* c) {
  return static_cast<int64_t>((c->header & cell_arity_mask) >> cell_arity_shift) - 52;
}
inline bool cell_pending(const cell* c) { return (c->header & cell_pending_bit) != 0; }
// First text byte of a leaf; 0 for an application.
inline unsigned cell_tag(const cell* c) { return cell_is_leaf(c) ? leaf_bytes(c)[0] : 0; }

void cell_free(cell* c);

inline void cell_retain(cell* c) {
  uint64_t h = c->header;
  CHECK_B((h & cell_count_mask) != cell_count_mask);
  c->header = h + 1;
}

inline void cell_release(cell* c) {
  if (!c) return;
  uint64_t h = c->header;
  // A borrow never reaches bit 30: a count of 0 wraps to the maximum.
  c->header = (h & ~cell_count_mask) | ((h - 1) & cell_count_mask);
  if ((h & cell_count_mask) == 1) cell_free(c);
}

// Every leaf block carries, in front of its header, a small cache that the
// evaluator uses to find a name's definition or built-in row without a
// look-up by text.  It is invisible to the rest of the system.
struct leaf_cache {
  const void* entry;    // cached table entry, meaningful while gen matches
  uint64_t gen;         // generation of the table when the entry was cached;
                        // the top bit marks a block of the small-leaf pool
};
constexpr uint64_t leaf_cache_pooled = uint64_t(1) << 63;
inline leaf_cache* cell_leaf_cache(cell* c) { return reinterpret_cast<leaf_cache*>(c) - 1; }
inline uint64_t leaf_cache_gen(const leaf_cache* lc) { return lc->gen & ~leaf_cache_pooled; }
inline void leaf_cache_store(leaf_cache* lc, const void* entry, uint64_t gen) {
  lc->entry = entry;
  lc->gen = (lc->gen & leaf_cache_pooled) | gen;
}

// ((h a) b) with h a leaf whose first byte is `head`: a pair of the prelude's
// J or V (only that first byte is tested).
inline bool cell_is_pair(const cell* c, unsigned char head) {
  if (cell_is_leaf(c)) return false;
  const cell* f = cell_left(c);
  return !cell_is_leaf(f) && cell_tag(cell_left(f)) == head;
}

// Raw cell constructors: a new cell with reference count 0.
cell* cell_leaf_cstr(const char* text);
cell* cell_leaf_str(const str& s);
cell* cell_leaf_bytes(const void* bytes, int64_t n);
// A leaf block of n text bytes (plus the NUL), text unset, count 0.
// Leaves must come from these constructors (never from malloc directly).
cell* cell_leaf_alloc(int64_t n);
// A digit or "[" leaf caches its text length n in its field (0 when the
// length does not fit); for a leaf filled in place after cell_leaf_alloc.
void cell_leaf_cache_length(cell* c, int64_t n);
// Array leaf storage: header, tag byte, n slots; count 0, field n.
cell* cell_array_alloc(int64_t n);
cell* cell_app_alloc();

struct value {
  cell* c;

  value() : c(nullptr) {}
  // Adopts one reference that the caller already owns.
  explicit value(cell* x) : c(x) {}
  value(const value& o) : c(o.c) {
    if (c) cell_retain(c);
  }
  value(value&& o) noexcept : c(o.c) { o.c = nullptr; }
  value& operator=(const value& o) {
    if (o.c) cell_retain(o.c);
    cell* old = c;
    c = o.c;
    cell_release(old);
    return *this;
  }
  value& operator=(value&& o) noexcept {
    if (this != &o) {
      cell* old = c;
      c = o.c;
      o.c = nullptr;
      cell_release(old);
    }
    return *this;
  }
  ~value() { cell_release(c); }
  // Gives up ownership of the cell without releasing it.
  cell* take() {
    cell* x = c;
    c = nullptr;
    return x;
  }
};

// A value holding a new reference to the cell.
inline value value_of(cell* x) {
  cell_retain(x);
  return value(x);
}

value leaf_from_cstr(const char* text);
value leaf_from_str(str s);
value leaf_from_str_checked(str s);
value leaf_from_bytes(const void* bytes, int64_t n);
value leaf_eight();
inline value value_copy(const value& v) { return v; }
void value_release(value v);
void value_assign(value& dst, const value& src);

value app_make(value g, value x);
inline value apply1(value g, value x) { return app_make(static_cast<value&&>(g), static_cast<value&&>(x)); }
value apply2(value g, value x, value y);
value apply3(value g, value x, value y, value z);
value apply2_copy(const value& g, const value& a, const value& b);

value value_left(const value& v);
value value_right(const value& v);
inline bool value_is_leaf(const value& v) { return cell_is_leaf(v.c); }
inline bool value_is_app(const value& v) { return !cell_is_leaf(v.c); }
inline unsigned leaf_tag(const value& v) { return cell_tag(v.c); }
str leaf_text(const value& v);
int64_t leaf_size(value v);
int64_t cell_leaf_size(const cell* c);
// True when v is a leaf whose text is exactly the NUL-terminated text.
bool leaf_is(const value& v, const char* text);
bool cell_leaf_is(const cell* c, const char* text);
// Number of application cells currently alive (pool statistics for tests).
int64_t cell_apps_alive();
