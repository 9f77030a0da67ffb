#include "core/terms/cell.h"

#include <cstdlib>
#include <vector>

#include "core/numbers/digits64.h"
#include "support/platform.h"

// ---- pools of fixed-size blocks ---------------------------------------------
//
// Applications and leaves of a few bytes (booleans, small numbers, combinator
// names) are made and freed at nearly every step; their blocks come from
// free lists carved out of large chunks.  The sanitizer build uses the
// general allocator so that every cell is tracked on its own.

namespace {
#ifndef VORN_SANITIZE
struct block_pool {
  struct free_block {
    free_block* next;
  };
  size_t block_size;
  free_block* list = nullptr;

  void* take() {
    if (!list) refill();
    free_block* f = list;
    list = f->next;
    return f;
  }
  void give(void* p) {
    auto* f = static_cast<free_block*>(p);
    f->next = list;
    list = f;
  }
  void refill() {
    constexpr size_t count = 4096;
    auto* chunk = static_cast<unsigned char*>(xmalloc(block_size * count));
    for (size_t i = 0; i < count; ++i) give(chunk + i * block_size);
  }
};

block_pool app_pool{sizeof(app_cell)};
#endif

int64_t apps_alive = 0;
constexpr size_t small_block = 32;  // leaf cache (16) + header (8) + up to 8 bytes
#ifndef VORN_SANITIZE
block_pool small_pool{small_block};
#endif

// A leaf block; *pooled tells whether it came from the small-leaf pool (the
// block's cache word keeps that mark).
void* leaf_block_alloc(uint64_t size, bool* pooled) {
#ifndef VORN_SANITIZE
  if (size <= small_block) {
    *pooled = true;
    return small_pool.take();
  }
#endif
  *pooled = false;
  return xmalloc(size);
}

void leaf_block_free(leaf_cache* lc) {
#ifndef VORN_SANITIZE
  if (lc->gen & leaf_cache_pooled) return small_pool.give(lc);
#endif
  std::free(lc);
}
}  // namespace

cell* cell_app_alloc() {
  ++apps_alive;
#ifdef VORN_SANITIZE
  return reinterpret_cast<cell*>(new app_cell);
#else
  return static_cast<cell*>(app_pool.take());
#endif
}

static void app_dealloc(cell* c) {
  --apps_alive;
#ifdef VORN_SANITIZE
  delete reinterpret_cast<app_cell*>(c);
#else
  app_pool.give(c);
#endif
}

int64_t cell_apps_alive() { return apps_alive; }

// ---- freeing ----------------------------------------------------------------
//
// Freeing a cell releases its children; a child whose count drops to zero is
// put on a work list instead of being freed recursively, so that releasing a
// list of ten million elements uses no native stack.

namespace {
std::vector<cell*>& free_work() {
  static std::vector<cell*>* work = new std::vector<cell*>();
  return *work;
}
bool freeing = false;

inline void drop_child(cell* c, std::vector<cell*>& work) {
  if (!c) return;
  uint64_t h = c->header;
  c->header = (h & ~cell_count_mask) | ((h - 1) & cell_count_mask);
  if ((h & cell_count_mask) == 1) work.push_back(c);
}

void free_one(cell* c, std::vector<cell*>& work) {
  if (cell_is_leaf(c)) {
    if (leaf_bytes(c)[0] == '\n') {
      uint64_t n = cell_field(c);
      const unsigned char* slots = leaf_bytes(c) + 1;
      for (uint64_t i = 0; i < n; ++i) {
        cell* e;
        std::memcpy(&e, slots + 8 * i, sizeof e);
        drop_child(e, work);
      }
    }
    leaf_block_free(cell_leaf_cache(c));
  } else {
    auto* a = reinterpret_cast<app_cell*>(c);
    drop_child(a->left, work);
    drop_child(a->right, work);
    app_dealloc(c);
  }
}
}  // namespace

void cell_free(cell* c) {
  std::vector<cell*>& work = free_work();
  if (freeing) {
    work.push_back(c);
    return;
  }
  freeing = true;
  free_one(c, work);
  while (!work.empty()) {
    cell* next = work.back();
    work.pop_back();
    free_one(next, work);
  }
  freeing = false;
}

// ---- construction -----------------------------------------------------------

// One block: the leaf cache, the header, then the leaf's bytes.
static cell* leaf_block(uint64_t bytes_after_header) {
  uint64_t size = bytes_after_header + 8 + sizeof(leaf_cache);
  if (size < bytes_after_header) size = ~uint64_t(0);
  bool pooled;
  auto* lc = static_cast<leaf_cache*>(leaf_block_alloc(size, &pooled));
  lc->entry = nullptr;
  lc->gen = pooled ? leaf_cache_pooled : 0;
  cell* c = reinterpret_cast<cell*>(lc + 1);
  c->header = cell_leaf_bit;
  return c;
}

cell* cell_leaf_alloc(int64_t n) {
  cell* c = leaf_block(static_cast<uint64_t>(n) + 1);
  leaf_bytes(c)[n] = 0;
  return c;
}

void cell_leaf_cache_length(cell* c, int64_t n) {
  unsigned t = leaf_bytes(c)[0];
  if ((t >= '0' && t <= '9') || t == '[') {
    cell_field_store(c, static_cast<uint64_t>(n) < cell_field_limit ? static_cast<uint64_t>(n) : 0);
  }
}

cell* cell_leaf_bytes(const void* bytes, int64_t n) {
  cell* c = cell_leaf_alloc(n);
  if (n) std::memcpy(leaf_bytes(c), bytes, static_cast<size_t>(n));
  cell_leaf_cache_length(c, n);
  return c;
}

cell* cell_leaf_cstr(const char* text) { return cell_leaf_bytes(text, static_cast<int64_t>(std::strlen(text))); }
cell* cell_leaf_str(const str& s) { return cell_leaf_bytes(str_bytes(s), str_len(s)); }

cell* cell_array_alloc(int64_t n) {
  cell* c = leaf_block(1 + 8 * static_cast<uint64_t>(n));
  cell_field_store(c, static_cast<uint64_t>(n));
  leaf_bytes(c)[0] = '\n';
  return c;
}

value leaf_from_cstr(const char* text) {
  CHECK_B(text != nullptr);
  return value_of(cell_leaf_cstr(text));
}

value leaf_from_str(str s) { return value_of(cell_leaf_str(s)); }

value leaf_from_str_checked(str s) {
  cell* c = cell_leaf_str(s);
  CHECK_B(c != nullptr);
  return value_of(c);
}

value leaf_from_bytes(const void* bytes, int64_t n) { return value_of(cell_leaf_bytes(bytes, n)); }

value leaf_eight() { return value_of(cell_leaf_bytes("8", 1)); }

void value_release(value v) { CHECK_B(v.c != nullptr); }

void value_assign(value& dst, const value& src) {
  CHECK_B(dst.c != nullptr);
  CHECK_B(src.c != nullptr);
  if (dst.c == src.c) return;
  dst = src;
}

value app_make(value g, value x) {
  CHECK_B(g.c != nullptr);
  CHECK_B(x.c != nullptr);
  auto* a = reinterpret_cast<app_cell*>(cell_app_alloc());
  a->header = 1;
  a->left = g.take();
  a->right = x.take();
  return value(reinterpret_cast<cell*>(a));
}

value apply2(value g, value x, value y) { return app_make(app_make(std::move(g), std::move(x)), std::move(y)); }

value apply3(value g, value x, value y, value z) {
  return app_make(app_make(app_make(std::move(g), std::move(x)), std::move(y)), std::move(z));
}

value apply2_copy(const value& g, const value& a, const value& b) { return apply2(g, a, b); }

value value_left(const value& v) {
  CHECK_B(!cell_is_leaf(v.c));
  cell* l = cell_left(v.c);
  CHECK_B(l != nullptr);
  return value_of(l);
}

value value_right(const value& v) {
  CHECK_B(!cell_is_leaf(v.c));
  cell* r = cell_right(v.c);
  CHECK_B(r != nullptr);
  return value_of(r);
}

// Length of a bracket text by scanning for the bracket that closes the first.
static int64_t bracket_scan_length(const unsigned char* t) {
  int64_t depth = 1, i = 1;
  for (; depth > 0; ++i) {
    if (t[i] == '[') ++depth;
    else if (t[i] == ']') --depth;
  }
  return i;
}

// Length of a byte-string leaf text: header and payload.
static int64_t post_text_length(const unsigned char* t) {
  int64_t i = 1;
  uint64_t p = 0;
  for (; t[i] != ')'; ++i) p = p * 64 + static_cast<uint64_t>(digit64_value(t[i]));
  return i + 1 + static_cast<int64_t>(p);
}

int64_t cell_leaf_size(const cell* c) {
  if (!cell_is_leaf(c)) return 0;
  const unsigned char* t = leaf_bytes(c);
  unsigned tag = t[0];
  if (tag == ' ') return 9;
  if (tag == '\n') return static_cast<int64_t>(8 * cell_field(c) + 1);
  if (tag == '[' || (tag >= '0' && tag <= '9')) {
    uint64_t f = cell_field(c);
    if (f) return static_cast<int64_t>(f);
    if (tag == '[') return bracket_scan_length(t);
    return static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
  }
  if (tag == 0) return 1;
  if (tag == '(') return post_text_length(t);
  return static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
}

int64_t leaf_size(value v) { return cell_leaf_size(v.c); }

str leaf_text(const value& v) {
  const cell* c = v.c;
  if (!cell_is_leaf(c)) return str();
  const unsigned char* t = leaf_bytes(c);
  unsigned tag = t[0];
  if (tag == '\n') return str_of_char('\n');  // element addresses are not text
  if ((tag == '[' || (tag >= '0' && tag <= '9')) && cell_field(c) == 0) {
    int64_t n = tag == '[' ? bracket_scan_length(t) : static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
    if (tag == '[') CHECK_B(static_cast<uint64_t>(n) >= cell_field_limit);
    else CHECK_B(static_cast<uint64_t>(n) >= cell_field_limit);
    return str_from_bytes(t, n);
  }
  return str_from_bytes(t, cell_leaf_size(c));
}

bool cell_leaf_is(const cell* c, const char* text) {
  if (!cell_is_leaf(c)) return false;
  size_t n = std::strlen(text);
  return static_cast<size_t>(cell_leaf_size(c)) == n && std::memcmp(leaf_bytes(c), text, n) == 0;
}

bool leaf_is(const value& v, const char* text) { return cell_leaf_is(v.c, text); }
