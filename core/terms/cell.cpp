#include "core/terms/cell.h"

#include <cstdlib>
#include <unordered_map>
#include <vector>

#include "support/block_pool.h"
#include "support/decimal8.h"
#include "support/digits64.h"
#include "support/memory_regions.h"

// ---- pools of fixed-size blocks ---------------------------------------------
//
// Applications and leaves of a few bytes (booleans, small numbers, combinator
// names) are made and freed at nearly every step; their blocks come from
// free lists carved out of large chunks.  Leaf blocks of up to 64 bytes are
// served by one pool per multiple of 8 bytes; a leaf block does not record
// its size, so the pool a block belongs to is found from its address: pool
// chunks are aligned, and a two-level table maps every chunk to its pool.
// The sanitizer build uses the general allocator so that every cell is
// tracked on its own.

numeral_limb_hooks cell_numeral_limb_hooks = {nullptr, nullptr};

namespace {

// Frees the limbs cached in the word of a digit leaf, if any.
void numeral_limbs_free(cell* c) {
  if (cell_numeral_word_is_small(c)) return;
  if (void* limbs = cell_numeral_limbs(c)) cell_numeral_limb_hooks.free_limbs(limbs);
}
#ifndef VORN_SANITIZE
struct free_block {
  free_block* next;
};

// Application cells: one free list over every chunk the pool has taken.
block_pool<sizeof(app_cell)> app_pool;

constexpr int chunk_shift = 18;  // 256 KiB chunks
constexpr size_t chunk_size = size_t(1) << chunk_shift;
static_assert(chunk_size == platform_chunk_size);

// Leaf pools keep their free blocks chunk by chunk, so that a chunk whose
// blocks are all free again can leave its pool: it goes back to the
// platform's free chunks, which every pool (and the continuation's frames)
// refills from.  Numbers of one size freed while numbers of another size are
// made then reuse the same memory.  A chunk starts with its head; a block
// finds its chunk by masking its address.
struct leaf_chunk {
  free_block* free;  // its free blocks
  leaf_chunk* next;  // the pool's chunks that may have a free block, both ways
  leaf_chunk* prev;
  uint64_t live;     // blocks taken
};
constexpr size_t leaf_chunk_head = 64;  // keeps the blocks' alignment
static_assert(sizeof(leaf_chunk) <= leaf_chunk_head);

// A pool takes blocks from the first of its chunks.  Every chunk that has
// a free block is on the list, and so may be the first one even when it is
// full (it leaves the list when a block is next asked for or another chunk
// comes first), so that a block freed and made again in a full chunk costs
// no list work.
struct leaf_pool {
  size_t block_size;
  leaf_chunk* chunks = nullptr;
  // The chunk the pool keeps when it becomes wholly free, so that a program
  // making and freeing a leaf at a time does not hand its chunk back and
  // carve it again each time.  Any other chunk wholly free leaves the pool.
  leaf_chunk* kept = nullptr;
};

constexpr size_t leaf_pool_largest = 64;
constexpr int leaf_pool_count = leaf_pool_largest / 8 - 1;  // blocks of 16, 24, ..., 64 bytes
leaf_pool leaf_pools[leaf_pool_count] = {{16}, {24}, {32}, {40}, {48}, {56}, {64}};

// Chunk owner table: the pool number + 1 of every leaf pool chunk, indexed
// by the address's bits 32-46 and then bits 18-31.  User addresses on
// x86-64 have 47 bits.
constexpr int table_low_bits = 32 - chunk_shift;
unsigned char* chunk_owner[size_t(1) << 15];

void note_chunk(const void* chunk, int pool) {
  uintptr_t a = reinterpret_cast<uintptr_t>(chunk);
  unsigned char*& row = chunk_owner[(a >> 32) & 0x7fff];
  if (!row) row = static_cast<unsigned char*>(calloc(size_t(1) << table_low_bits, 1));
  if (!row) platform_out_of_memory();
  row[(a >> chunk_shift) & ((size_t(1) << table_low_bits) - 1)] = static_cast<unsigned char>(pool + 1);
}

// The mark of a chunk where a large block starts, in place of a pool's.
constexpr int large_mark = 0xfe;

// The leaf pool a block came from, large_mark for a large block, or -1 for
// a block of the general allocator.
int owner_pool(const void* block) {
  uintptr_t a = reinterpret_cast<uintptr_t>(block);
  if (a >> 47) return -1;
  const unsigned char* row = chunk_owner[a >> 32];
  if (!row) return -1;
  return row[(a >> chunk_shift) & ((size_t(1) << table_low_bits) - 1)] - 1;
}

leaf_chunk* chunk_of(void* block) {
  return reinterpret_cast<leaf_chunk*>(reinterpret_cast<uintptr_t>(block) & ~(chunk_size - 1));
}

void chunk_list_push(leaf_pool& p, leaf_chunk* c) {
  c->prev = nullptr;
  c->next = p.chunks;
  if (p.chunks) p.chunks->prev = c;
  p.chunks = c;
}

void chunk_list_remove(leaf_pool& p, leaf_chunk* c) {
  if (c->prev) c->prev->next = c->next;
  else p.chunks = c->next;
  if (c->next) c->next->prev = c->prev;
}

// Puts a full chunk that now has a free block on the list: second when
// the first chunk has free blocks, else first, in place of a full one.
[[gnu::noinline]] void chunk_list_join(leaf_pool& p, leaf_chunk* c) {
  leaf_chunk* first = p.chunks;
  if (!first || !first->free) {
    if (first) chunk_list_remove(p, first);
    chunk_list_push(p, c);
    return;
  }
  c->prev = first;
  c->next = first->next;
  if (first->next) first->next->prev = c;
  first->next = c;
}

// The first chunk with a free block: full chunks leave the list, and a
// chunk from the platform cut into the pool's blocks comes when none is
// left.
[[gnu::noinline]] leaf_chunk* leaf_pool_refill(leaf_pool& p) {
  if (p.chunks && !p.chunks->free) chunk_list_remove(p, p.chunks);
  if (p.chunks) return p.chunks;
  auto* c = static_cast<leaf_chunk*>(platform_chunk_alloc());
  note_chunk(c, static_cast<int>(&p - leaf_pools));
  auto* first = reinterpret_cast<unsigned char*>(c) + leaf_chunk_head;
  free_block* list = nullptr;
  for (size_t i = (chunk_size - leaf_chunk_head) / p.block_size; i-- > 0;) {
    auto* f = reinterpret_cast<free_block*>(first + i * p.block_size);
    f->next = list;
    list = f;
  }
  c->free = list;
  c->live = 0;
  chunk_list_push(p, c);
  p.kept = c;
  return c;
}

void* leaf_pool_take(leaf_pool& p) {
  leaf_chunk* c = p.chunks;
  if (!c || !c->free) c = leaf_pool_refill(p);
  free_block* f = c->free;
  c->free = f->next;
  ++c->live;
  return f;
}

// A chunk wholly free again: kept, or handed back to the platform.
[[gnu::noinline]] void leaf_chunk_empty(leaf_pool& p, leaf_chunk* c) {
  if (!p.kept || p.kept == c || p.kept->live > 0) {
    p.kept = c;
    return;
  }
  chunk_list_remove(p, c);
  note_chunk(c, -1);
  platform_chunk_free(c);
}

void leaf_pool_give(leaf_pool& p, void* block) {
  leaf_chunk* c = chunk_of(block);
  auto* f = static_cast<free_block*>(block);
  free_block* had = c->free;
  f->next = had;
  c->free = f;
  // A full chunk is off the list unless it is the first one.  One that
  // joins the list comes second while the first has free blocks, so that
  // blocks freed in full chunks gather there while the first is used up,
  // rather than each being made again at once at the cost of list work.
  if (!had && c != p.chunks) chunk_list_join(p, c);
  if (--c->live == 0) leaf_chunk_empty(p, c);
}
#endif

int64_t apps_alive = 0;

#ifndef VORN_SANITIZE
// Blocks of the general allocator from 1 KiB to 64 KiB (past its own fast
// cache), freed and kept, two of each power of two, for the next leaf that
// fits one of them without wasting half of it: a loop that makes and drops
// a text of a few kilobytes at each step (a literal copied for its holder)
// then takes no allocation work.
constexpr uint64_t medium_least = 1024, medium_most = 65536;
constexpr int medium_low_class = 10, medium_classes = 7, medium_ways = 2;
struct medium_block {
  void* block = nullptr;
  uint64_t capacity = 0;
};
medium_block medium_kept[medium_classes][medium_ways];

int medium_class(uint64_t bytes) { return 63 - __builtin_clzll(bytes) - medium_low_class; }

void* medium_take(uint64_t size) {
  for (int c = medium_class(size); c <= medium_class(size) + 1 && c < medium_classes; ++c) {
    for (medium_block& m : medium_kept[c]) {
      if (!m.block || m.capacity < size || m.capacity / 2 > size) continue;
      void* b = m.block;
      m = {};
      return b;
    }
  }
  return nullptr;
}

bool medium_keep(void* block) {
  uint64_t capacity = platform_block_capacity(block);
  if (capacity < medium_least || capacity >= medium_most) return false;
  for (medium_block& m : medium_kept[medium_class(capacity)]) {
    if (m.block) continue;
    m = {block, capacity};
    return true;
  }
  return false;
}
#endif

// ---- lengths of long bracket texts -------------------------------------------
//
// A bracket leaf caches its text length in its header's field, which holds
// lengths below cell_field_limit (64 MiB).  The length of a longer one (data
// joined past 64 MB) is kept here, by cell, for as long as the leaf lives, so
// that reading it never scans the text: a loop that joins to such a leaf
// reads its length at every step.  Each such leaf takes 64 MiB at least, so
// the table stays small.  A bracket leaf has no prefix: its block starts at
// its cell, and freeing a block forgets the length kept for it.  Such a
// block is always a large one (or, in the sanitizer build, the general
// allocator's), so the pools' blocks are freed without a look here.

std::unordered_map<const void*, int64_t>& long_lengths() {
  static auto* table = new std::unordered_map<const void*, int64_t>();
  return *table;
}

// The length of a bracket leaf whose field is 0, or -1 when none is kept.
int64_t long_length(const cell* c) {
  auto& table = long_lengths();
  if (table.empty()) return -1;
  auto it = table.find(c);
  return it == table.end() ? -1 : it->second;
}

// Notes the length n of bracket leaf c, too long for its field.  A bracket
// text never gets shorter in place, so a leaf noted once stays noted, with
// its latest length, until it is freed.
[[gnu::noinline, gnu::cold]] void long_length_note(const cell* c, int64_t n) { long_lengths()[c] = n; }

[[gnu::noinline, gnu::cold]] void long_length_forget(const void* block) {
  auto& table = long_lengths();
  if (!table.empty()) table.erase(block);
}

// Leaves of a region or more (large arrays and texts) are blocks of their
// own mappings, whose first chunk is marked in the owner table for as long
// as the block lives.
// Null when the memory cannot be had.
void* leaf_block_try_alloc(uint64_t size) {
#ifndef VORN_SANITIZE
  if (size <= leaf_pool_largest) return leaf_pool_take(leaf_pools[size <= 16 ? 0 : (size + 7) / 8 - 2]);
  if (size >= platform_large_size) {
    void* block = platform_large_try_alloc(size);
    if (block) note_chunk(block, large_mark);
    return block;
  }
  if (size > medium_least && size <= medium_most)
    if (void* block = medium_take(size)) return block;
#endif
  return platform_try_malloc(size);
}

void* leaf_block_alloc(uint64_t size) { return platform_needed(leaf_block_try_alloc(size)); }

// The bytes a leaf block holds: its pool's block size, a large block's
// pages, or what the general allocator gave.
uint64_t leaf_block_capacity(const void* block) {
#ifndef VORN_SANITIZE
  int pool = owner_pool(block);
  if (static_cast<unsigned>(pool) < leaf_pool_count) return leaf_pools[pool].block_size;
  if (pool == large_mark) return platform_large_capacity(block);
#endif
  return platform_block_capacity(block);
}

void leaf_block_free(void* block) {
#ifndef VORN_SANITIZE
  int pool = owner_pool(block);
  if (static_cast<unsigned>(pool) < leaf_pool_count) return leaf_pool_give(leaf_pools[pool], block);
  if (pool == large_mark) {
    long_length_forget(block);
    note_chunk(block, -1);
    return platform_large_free(block);
  }
  if (medium_keep(block)) return;
#else
  long_length_forget(block);
#endif
  std::free(block);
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

void cell_app_dispose(cell* c) {
  CHECK_B(!cell_is_leaf(c));
  app_dealloc(c);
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

// Releases a child: true when that was its last reference.
inline bool child_dies(cell* c) {
  if (!c) return false;
  uint64_t h = c->header;
  c->header = (h & ~cell_count_mask) | ((h - 1) & cell_count_mask);
  return (h & cell_count_mask) == 1;
}

inline void drop_child(cell* c, std::vector<cell*>& work) {
  if (child_dies(c)) work.push_back(c);
}

// Frees c and releases its children.  One child whose count drops to zero
// is returned, to be freed next; any other goes on the work list.  The
// function part comes first: a list is then freed in the order in which it
// is read and made (a cell, its (J h) part, the next cell), the order in
// which a loop that takes it apart frees it too, so that the pool, which
// gives the cells freed last first, hands the next list made front to back
// the same cells in the reverse order, not the two halves of the old list
// interleaved.  And the work list stays short on a list of any length.
cell* free_one(cell* c, std::vector<cell*>& work) {
  if (!cell_is_leaf(c)) {
    auto* a = reinterpret_cast<app_cell*>(c);
    cell* l = a->left;
    cell* r = a->right;
    app_dealloc(c);
    bool ld = child_dies(l), rd = child_dies(r);
    if (!ld) return rd ? r : nullptr;
    if (rd) work.push_back(r);
    return l;
  }
  if (leaf_raw_bytes(c)[0] == tags::cray) {
    uint64_t n = cell_field(c);
    const unsigned char* slots = leaf_raw_bytes(c) + 1;
    for (uint64_t i = 0; i < n; ++i) {
      cell* e;
      std::memcpy(&e, slots + 8 * i, sizeof e);
      drop_child(e, work);
    }
  }
  unsigned tag = leaf_raw_bytes(c)[0];
  if (tag_is_digit(tag)) numeral_limbs_free(c);
  leaf_block_free(reinterpret_cast<unsigned char*>(c) - leaf_prefix_size(tag));
  return nullptr;
}
}  // namespace

void cell_free(cell* c) {
  // A leaf that holds nothing (not an array, no cached limbs) is freed at
  // once: numbers and reals die at nearly every step.
  if (cell_is_leaf(c)) {
    unsigned tag = leaf_raw_bytes(c)[0];
    if (tag != tags::cray && (!tag_is_digit(tag) || cell_numeral_word_is_small(c) || !cell_numeral_limbs(c)))
      return leaf_block_free(reinterpret_cast<unsigned char*>(c) - leaf_prefix_size(tag));
  }
  std::vector<cell*>& work = free_work();
  if (freeing) {
    work.push_back(c);
    return;
  }
  freeing = true;
  for (;;) {
    c = free_one(c, work);
    if (!c) {
      if (work.empty()) break;
      c = work.back();
      work.pop_back();
    }
  }
  freeing = false;
}

// ---- construction -----------------------------------------------------------

// The size of the block of a leaf with the given bytes after its header:
// the prefix for the tag, the header, then the leaf's bytes, whose first
// byte is the tag.  It saturates instead of overflowing.
static uint64_t leaf_block_size(uint64_t bytes_after_header, unsigned char tag) {
  uint64_t size = bytes_after_header + 8 + leaf_prefix_size(tag);
  return size < bytes_after_header ? ~uint64_t(0) : size;
}

// A leaf made in a block that leaf_block_alloc or leaf_block_try_alloc
// gave for the tag.
static cell* leaf_in_block(void* block_start, unsigned char tag) {
  unsigned prefix = leaf_prefix_size(tag);
  auto* block = static_cast<unsigned char*>(block_start);
  cell* c = reinterpret_cast<cell*>(block + prefix);
  if (prefix == 16) leaf_cache_store(cell_leaf_cache(c), nullptr, 0);
  else if (prefix == 8) cell_numeral_word(c) = numeral_no_small;
  c->header = cell_leaf_bit;
  leaf_raw_bytes(c)[0] = tag;
  return c;
}

static cell* leaf_block(uint64_t bytes_after_header, unsigned char tag) {
  return leaf_in_block(leaf_block_alloc(leaf_block_size(bytes_after_header, tag)), tag);
}

cell* cell_leaf_alloc(int64_t n, unsigned char tag) {
  cell* c = leaf_block(static_cast<uint64_t>(n) + 1, tag);
  leaf_raw_bytes(c)[n] = 0;
  return c;
}

// The block of a leaf of `exact` bytes from its first text byte on whose
// room could not be had: the room to spare is halved until it is a
// sixty-fourth of the exact size (so that appends near the limit still copy
// the text only now and then), and then the leaf takes the exact size; the
// process runs out of memory only when that fails too.
[[gnu::noinline, gnu::cold]] static void* leaf_block_less_room(uint64_t exact, unsigned char tag, int64_t room) {
  for (uint64_t spare = (static_cast<uint64_t>(room) - exact) / 2; spare > exact / 64; spare /= 2)
    if (void* block = leaf_block_try_alloc(leaf_block_size(exact + spare, tag))) return block;
  return leaf_block_alloc(leaf_block_size(exact, tag));
}

// A leaf of `exact` bytes from its first text byte on, in a block with room
// for `room` where it can be had.
[[gnu::always_inline]] static inline cell* leaf_with_room(uint64_t exact, unsigned char tag, int64_t room) {
  void* block = leaf_block_try_alloc(leaf_block_size(static_cast<uint64_t>(room), tag));
  if (__builtin_expect(!block, 0)) block = leaf_block_less_room(exact, tag, room);
  return leaf_in_block(block, tag);
}

// The room is only a speed-up: where it cannot be had, the leaf takes less.
cell* cell_leaf_alloc_room(int64_t n, unsigned char tag, int64_t room) {
  CHECK_B(room > n);
  cell* c = leaf_with_room(static_cast<uint64_t>(n) + 1, tag, room);
  leaf_raw_bytes(c)[n] = 0;
  return c;
}

cell* cell_leaf_moved(cell* c, int64_t keep, int64_t need, int64_t room) {
  CHECK_B(room >= need && keep <= need);
  unsigned char tag = leaf_raw_bytes(c)[0];
  cell* g = leaf_with_room(static_cast<uint64_t>(need), tag, room);
  if (keep > 1) std::memcpy(leaf_raw_bytes(g) + 1, leaf_bytes(c) + 1, static_cast<size_t>(keep - 1));
  return g;
}

int64_t leaf_room(const cell* c) {
  unsigned prefix = leaf_prefix_size(leaf_raw_bytes(c)[0]);
  const unsigned char* block = reinterpret_cast<const unsigned char*>(c) - prefix;
  return static_cast<int64_t>(leaf_block_capacity(block) - prefix - 8);
}

int64_t numeral_small_of_text(const unsigned char* t, int64_t n) {
  bool negative = n > 1 && t[0] == '0';
  int64_t i = negative ? 1 : 0;
  if (n - i > 19 || (negative && t[1] == '0')) return numeral_no_small;
  // 19 digits stay below 10^19 < 2^64: the magnitude cannot wrap.
  uint64_t m = 0;
  for (; i < n; ++i) {
    unsigned d = t[i] - unsigned('0');
    if (d > 9) return numeral_no_small;
    m = m * 10 + d;
  }
  if (m > static_cast<uint64_t>(INT64_MAX)) return numeral_no_small;
  return negative ? -static_cast<int64_t>(m) : static_cast<int64_t>(m);
}

namespace {
// The numeral word of a digit text of n bytes whose length is known: the
// small word, or null (no limbs cached yet) for a text of 19 or 20 bytes
// that is no small integer, whose word may take limbs.
int64_t numeral_word_of_text(const unsigned char* t, int64_t n) {
  if (static_cast<uint64_t>(n - 1) >= numeral_small_text) return 0;
  int64_t w = numeral_small_of_text(t, n);
  if (static_cast<uint64_t>(n) > numeral_value_only_text && w == numeral_no_small) return 0;
  return w;
}
}  // namespace

void cell_leaf_finish(cell* c, int64_t n) {
  unsigned t = leaf_raw_bytes(c)[0];
  bool digit = t - '0' <= 9u;
  if (digit || t == tags::bracket) {
    bool fits = static_cast<uint64_t>(n) < cell_field_limit;
    cell_field_store(c, fits ? static_cast<uint64_t>(n) : 0);
    if (__builtin_expect(!fits, 0) && !digit) long_length_note(c, n);
  }
  if (digit) cell_numeral_word(c) = cell_field(c) ? numeral_word_of_text(leaf_raw_bytes(c), n) : 0;
}

void cell_numeral_limbs_store(cell* c, void* limbs, bool pending) {
  auto w = reinterpret_cast<uint64_t>(limbs);
  // Limbs go only where no small word can be, and a pointer must read as one.
  CHECK_B(!cell_numeral_word_is_small(c) && w < numeral_limb_words && (w & 1) == 0);
  cell_numeral_word(c) = static_cast<int64_t>(w | (pending ? 1 : 0));
}

uint64_t numeral_texts_written = 0;
uint64_t leaf_texts_written = 0;

void leaf_bytes_changed(cell* c) {
  if (!cell_is_leaf(c)) return;
  ++leaf_texts_written;
  unsigned t = leaf_raw_bytes(c)[0];
  if (tag_is_digit(t)) {
    ++numeral_texts_written;
    numeral_limbs_free(c);
    cell_leaf_finish(c, leaf_size(c));
  } else if (leaf_prefix_size(t) == 16) {
    leaf_cache_store(cell_leaf_cache(c), nullptr, 0);
  }
}

cell* cell_leaf_int(int64_t v) {
  if (static_cast<uint64_t>(v) < 100000000u) {
    // Most results have at most eight digits: one word of digit bytes, its
    // leading zeros shifted out (the bytes past the digits become zeros),
    // stored whole in a block of at least eight bytes.
    uint64_t w = decimal8_text(static_cast<uint32_t>(v));
    int zeros = decimal8_leading_zeros(w);
    int64_t n = 8 - zeros;
    cell* c = leaf_block(n < 8 ? 8 : 9, '0');
    w >>= 8 * zeros;
    std::memcpy(leaf_raw_bytes(c), &w, 8);
    leaf_raw_bytes(c)[n] = 0;
    cell_field_store(c, static_cast<uint64_t>(n));
    cell_numeral_word(c) = v;
    return c;
  }
  char buf[24];
  uint64_t m = v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  // Eight digits per step: integer results are made at nearly every step.
  int pos = static_cast<int>(decimal_u64_write(buf + sizeof buf, m, 1) - buf);
  if (v < 0) buf[--pos] = '0';
  int64_t n = static_cast<int64_t>(sizeof buf) - pos;
  cell* c = leaf_block(static_cast<uint64_t>(n) + 1, '0');
  std::memcpy(leaf_raw_bytes(c), buf + pos, static_cast<size_t>(n));
  leaf_raw_bytes(c)[n] = 0;
  cell_field_store(c, static_cast<uint64_t>(n));
  // Every value has a small word but -2^63, whose 20-byte text may take
  // limbs (none cached yet).
  cell_numeral_word(c) = v == INT64_MIN ? 0 : v;
  return c;
}

cell* cell_leaf_bytes(const void* bytes, int64_t n) {
  unsigned char tag = n ? *static_cast<const unsigned char*>(bytes) : 0;
  cell* c = cell_leaf_alloc(n, tag);
  if (n) std::memcpy(leaf_raw_bytes(c), bytes, static_cast<size_t>(n));
  cell_leaf_finish(c, n);
  return c;
}

cell* cell_leaf_byte(unsigned char b) {
  cell* c = cell_leaf_alloc(1, b);
  cell_leaf_finish(c, 1);
  return c;
}

cell* cell_leaf_cstr(const char* text) { return cell_leaf_bytes(text, static_cast<int64_t>(std::strlen(text))); }
cell* cell_leaf_str(const str& s) { return cell_leaf_bytes(str_bytes(s), str_len(s)); }

cell* cell_array_alloc(int64_t n) {
  cell* c = leaf_block(1 + 8 * static_cast<uint64_t>(n), tags::cray);
  cell_field_store(c, static_cast<uint64_t>(n));
  return c;
}

value leaf_from_cstr(const char* text) {
  CHECK_B(text != nullptr);
  return value_of(cell_leaf_cstr(text));
}

value leaf_from_str(str s) { return value_of(cell_leaf_str(s)); }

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

static int64_t length_bytes_scanned = 0;

int64_t leaf_length_bytes_scanned() { return length_bytes_scanned; }

// Length of a bracket text by scanning for the bracket that closes the first.
static int64_t bracket_scan_length(const unsigned char* t) {
  int64_t depth = 1, i = 1;
  for (; depth > 0; ++i) {
    if (t[i] == '[') ++depth;
    else if (t[i] == ']') --depth;
  }
  length_bytes_scanned += i;
  return i;
}

// Length of a bracket leaf whose field holds none: kept aside when the leaf
// was finished, else found by a scan.
[[gnu::noinline, gnu::cold]] static int64_t bracket_long_length(const cell* c) {
  int64_t n = long_length(c);
  return n >= 0 ? n : bracket_scan_length(leaf_raw_bytes(c));
}

// Length of a byte-string leaf text: header and payload.
static int64_t post_text_length(const unsigned char* t) {
  int64_t i = 1;
  uint64_t p = 0;
  for (; t[i] != ')'; ++i) p = p * 64 + static_cast<uint64_t>(digit64_value(t[i]));
  return i + 1 + static_cast<int64_t>(p);
}

int64_t leaf_size(const cell* c) {
  if (!cell_is_leaf(c)) return 0;
  const unsigned char* t = leaf_raw_bytes(c);  // a pending text is never scanned: its length is cached
  unsigned tag = t[0];
  if (tag == tags::real) return 9;
  if (tag == tags::cray) return static_cast<int64_t>(8 * cell_field(c) + 1);
  if (tag == tags::bracket || tag_is_digit(tag)) {
    uint64_t f = cell_field(c);
    if (f) return static_cast<int64_t>(f);
    if (tag == tags::bracket) return bracket_long_length(c);
    return static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
  }
  if (tag == 0) return 1;
  if (tag == tags::post) return post_text_length(t);
  return static_cast<int64_t>(std::strlen(reinterpret_cast<const char*>(t)));
}

str leaf_text(const value& v) {
  const cell* c = v.c;
  if (!cell_is_leaf(c)) return str();
  const unsigned char* t = leaf_bytes(c);
  unsigned tag = t[0];
  if (tag == tags::cray) return str_of_char(tags::cray);  // element addresses are not text
  return str_from_bytes(t, leaf_size(c));
}

bool leaf_is(const cell* c, const char* text) {
  if (!cell_is_leaf(c)) return false;
  size_t n = std::strlen(text);
  return static_cast<size_t>(leaf_size(c)) == n && std::memcmp(leaf_bytes(c), text, n) == 0;
}

