#include "core/terms/intern.h"

#include <cstring>
#include <new>
#include <string_view>
#include <utility>
#include <vector>

#include "core/terms/annotate.h"
#include "support/block_pool.h"
#include "support/memory_regions.h"
#include "support/pod_stack.h"

// The set is kept as shapes.  A shape is one structure of term: the bytes
// of a leaf, or the pair of the shapes of an application's two parts.  A
// shape may hold the stored term of that structure.  Every part of a stored
// term keeps its shape even after the part itself has left the set (a final
// lambda stays while its body, which is not final, goes), so that a term
// equal to a stored one finds it through the shapes of its parts, one hash
// look-up per cell.  A shape lives while it holds a stored term or a shape
// of a larger structure names it.
namespace {

// Four words: a term of millions of cells makes as many shapes.
struct shape {
  cell* stored = nullptr;  // the stored term, or null; applications own it
  union {
    cell* leaf = nullptr;  // leaves: a leaf of this shape, owned; the key
    shape* left;           // applications: the shapes of the parts
  };
  shape* right = nullptr;  // null for a leaf's shape
  // The hash of the key from the time it was keyed, so that a leaf's entry
  // is found again for erasing even if the leaf's bytes were written since.
  uint32_t hash = 0;
  uint32_t uses = 0;  // larger shapes that name this one, +1 while stored
};
static_assert(sizeof(shape) == 32);

bool is_leaf_shape(const shape* s) { return !s->right; }

// A shape is named at most once by each larger shape, and there are far
// fewer than 2^32 of those in any memory.
void add_use(shape* s) {
  CHECK_B(s->uses != UINT32_MAX);
  ++s->uses;
}

uint32_t hash_of_leaf(const cell* c) {
  uint64_t h = std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(leaf_bytes(c)), static_cast<size_t>(leaf_size(c))));
  return static_cast<uint32_t>(h ^ (h >> 32));
}

bool leaf_bytes_equal(const cell* a, const cell* b) {
  if (a == b) return true;
  int64_t n = leaf_size(a);
  return n == leaf_size(b) && std::memcmp(leaf_bytes(a), leaf_bytes(b), static_cast<size_t>(n)) == 0;
}

uint32_t hash_of_parts(const shape* l, const shape* r) {
  uint64_t h = reinterpret_cast<uintptr_t>(l) * 0x9E3779B97F4A7C15ull;
  h ^= reinterpret_cast<uintptr_t>(r) + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<uint32_t>(h >> 32);
}

// A set of entries by the hash of their keys (hash_of gives an entry's):
// open addressing with linear probing over a power-of-two array, at most
// three quarters full.  An entry that goes moves the entries of its run
// back, so that no slot is ever a tombstone and a look-up stops at the
// first empty slot.  A slot is one word: the entry's address, which user
// space keeps below 2^48, with the top 16 bits of its hash above it, so that
// a probe reads an entry mostly only when it is the one looked for.
template <class T, uint32_t (*hash_of)(const T*)>
class pointer_table {
 public:
  pointer_table() = default;
  pointer_table(const pointer_table&) = delete;
  pointer_table& operator=(const pointer_table&) = delete;
  ~pointer_table() { clear(); }

  // The entry with hash h for which same(entry) holds, or null.
  template <class Same>
  T* find(uint32_t h, Same same) const {
    if (!slots_) return nullptr;
    uint64_t tag = tag_of(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      uint64_t e = slots_[i];
      if (!e) return nullptr;
      if ((e & tag_mask) == tag && same(entry_in(e))) return entry_in(e);
    }
  }
  void insert(T* s) {
    if (4 * (count_ + 1) > 3 * size_) grow();
    put(s);
    ++count_;
  }
  // Takes out s, which must be in the set.
  void erase(const T* s) {
    size_t i = hash_of(s) & mask_;
    while (entry_in(slots_[i]) != s) i = (i + 1) & mask_;
    for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
      size_t home = hash_of(entry_in(slots_[j])) & mask_;
      // The entry at j may fill the hole at i when its home is not in (i, j].
      bool may_move = i <= j ? (home <= i || home > j) : (home <= i && home > j);
      if (may_move) {
        slots_[i] = slots_[j];
        i = j;
      }
    }
    slots_[i] = 0;
    --count_;
  }
  template <class F>
  void each(F f) const {
    for (size_t i = 0; i < size_; ++i)
      if (slots_[i]) f(entry_in(slots_[i]));
  }
  size_t size() const { return count_; }
  void clear() {
    if (slots_) platform_buffer_free(slots_, size_ * sizeof(uint64_t));
    slots_ = nullptr;
    size_ = mask_ = count_ = 0;
  }

 private:
  static constexpr int tag_shift = 48;
  static constexpr uint64_t tag_mask = ~((uint64_t(1) << tag_shift) - 1);
  static uint64_t tag_of(uint32_t h) { return static_cast<uint64_t>(h >> 16) << tag_shift; }
  static T* entry_in(uint64_t e) { return reinterpret_cast<T*>(e & ~tag_mask); }
  void put(T* s) {
    CHECK_B((reinterpret_cast<uintptr_t>(s) & tag_mask) == 0);
    uint32_t h = hash_of(s);
    size_t i = h & mask_;
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = reinterpret_cast<uintptr_t>(s) | tag_of(h);
  }
  void grow() {
    uint64_t* old = slots_;
    size_t old_size = size_;
    size_ = old_size ? 2 * old_size : 64;
    mask_ = size_ - 1;
    slots_ = static_cast<uint64_t*>(platform_buffer_alloc(size_ * sizeof(uint64_t)));
    std::memset(slots_, 0, size_ * sizeof(uint64_t));
    for (size_t i = 0; i < old_size; ++i)
      if (old[i]) put(entry_in(old[i]));
    if (old) platform_buffer_free(old, old_size * sizeof(uint64_t));
  }
  uint64_t* slots_ = nullptr;
  size_t size_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// The shapes of one kind, by the hash their keys had when they were keyed.
uint32_t shape_hash(const shape* s) { return s->hash; }
using shape_table = pointer_table<shape, shape_hash>;

// Cells by their addresses.
uint32_t address_hash(const cell* c) {
  uint64_t h = reinterpret_cast<uintptr_t>(c) * 0x9E3779B97F4A7C15ull;
  return static_cast<uint32_t>(h >> 32);
}
using cell_set = pointer_table<cell, address_hash>;

struct tables {
  shape_table leaves;
  shape_table apps;
  // Shapes are given back to the pool when they go; the set lives as long
  // as the process.
  block_pool<sizeof(shape)> pool;
  int64_t stored = 0;
  // Shapes whose uses fell to 0 during the current operation; they are
  // freed at its end, so that shapes met during the operation stay valid.
  std::vector<shape*> unused;
  // Cells visited by the walks and slots probed in their cell indices.
  int64_t work = 0;
  // Terms that interning gave: a walk over one would find the shape that
  // holds it, and interning it gives it back at once instead.  That holds
  // until it leaves the set or the text of some leaf is written in place
  // (leaf_texts_written, core/terms/cell.h): the bytes of a leaf find its
  // shape, so a write may change the shape of any term above that leaf, or
  // above another leaf with the same bytes.  A write empties the marks.
  // Only the terms that interning answers with are marked, not their parts,
  // which would cost a mark for every cell of every term interned.
  cell_set marked;
  uint64_t marked_since = 0;  // leaf_texts_written when they were last emptied
};

// Allocated once and never destroyed, so that releasing the global tables
// at exit may still call intern_clear.
tables& T() {
  static tables* t = new tables();
  return *t;
}

// The marks, emptied first when a leaf's text was written since they were
// made.
cell_set& marks() {
  tables& t = T();
  if (t.marked_since != leaf_texts_written) {
    t.marked.clear();
    t.marked_since = leaf_texts_written;
  }
  return t.marked;
}

bool is_marked(const cell* c) {
  if (T().marked.size() == 0) return false;
  return marks().find(address_hash(c), [c](const cell* x) { return x == c; }) != nullptr;
}

void mark(cell* c) {
  if (!is_marked(c)) marks().insert(c);
}

void unmark(const cell* c) {
  if (is_marked(c)) marks().erase(c);
}

void drop_use(shape* s) {
  if (--s->uses == 0) T().unused.push_back(s);
}

void free_unused() {
  tables& t = T();
  while (!t.unused.empty()) {
    shape* s = t.unused.back();
    t.unused.pop_back();
    if (s->uses != 0) continue;
    if (is_leaf_shape(s)) {
      t.leaves.erase(s);
      cell_release(s->leaf);
    } else {
      t.apps.erase(s);
      drop_use(s->left);
      drop_use(s->right);
    }
    t.pool.give(s);
  }
}

shape* find_leaf_shape(const cell* c) {
  return T().leaves.find(hash_of_leaf(c), [c](const shape* s) { return leaf_bytes_equal(s->leaf, c); });
}

shape* find_app_shape(const shape* l, const shape* r) {
  return T().apps.find(hash_of_parts(l, r), [l, r](const shape* s) { return s->left == l && s->right == r; });
}

shape* new_shape() { return new (T().pool.take()) shape(); }

shape* make_leaf_shape(cell* c) {
  shape* s = new_shape();
  cell_retain(c);
  s->leaf = c;
  s->hash = hash_of_leaf(c);
  T().leaves.insert(s);
  return s;
}

shape* make_app_shape(shape* l, shape* r) {
  shape* s = new_shape();
  s->left = l;
  s->right = r;
  s->hash = hash_of_parts(l, r);
  add_use(l);
  add_use(r);
  T().apps.insert(s);
  return s;
}

// Stores t as the term of its shape.  A leaf shape keys on the stored leaf
// itself, so the set holds one reference to a stored leaf, as to any
// stored term.
void store(shape* s, cell* t) {
  bool leaf = is_leaf_shape(s);
  if (leaf && s->leaf != t) {
    tables& tb = T();
    tb.leaves.erase(s);
    cell_release(s->leaf);
    cell_retain(t);
    s->leaf = t;
    s->hash = hash_of_leaf(t);
    tb.leaves.insert(s);
  } else if (!leaf) {
    cell_retain(t);
  }
  s->stored = t;
  add_use(s);
  ++T().stored;
}

void unstore(shape* s) {
  unmark(s->stored);
  if (!is_leaf_shape(s)) cell_release(s->stored);
  s->stored = nullptr;
  --T().stored;
  drop_use(s);
}

// A part of an application met by a walk: the entry of an application,
// or the shape of a leaf (null when it has none), which needs no entry of
// its own since the application holds the leaf.  An entry n is 2n, a
// leaf's shape its address with the low bit set.
using part_ref = uint64_t;
inline part_ref entry_ref(int64_t n) { return static_cast<part_ref>(n) << 1; }
inline part_ref leaf_ref(shape* s) { return reinterpret_cast<uintptr_t>(s) | 1; }
inline bool is_leaf_ref(part_ref p) { return (p & 1) != 0; }
inline int64_t ref_entry(part_ref p) { return static_cast<int64_t>(p >> 1); }
inline shape* ref_shape(part_ref p) { return reinterpret_cast<shape*>(p & ~part_ref(1)); }

// The part that each cell met by one walk and held more than once stands
// for: open addressing over a power-of-two table, grown at half load;
// nothing is ever removed.
class cell_index {
 public:
  // The part stored for c, or false.
  bool find(const cell* c, part_ref& out) const {
    if (slots_.empty()) return false;
    for (size_t i = slot_of(c);; i = (i + 1) & mask_) {
      ++T().work;
      if (slots_[i].c == c) {
        out = slots_[i].part;
        return true;
      }
      if (!slots_[i].c) return false;
    }
  }
  void insert(const cell* c, part_ref part) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t i = slot_of(c);
    while (slots_[i].c) i = (i + 1) & mask_;
    slots_[i] = {c, part};
    ++count_;
  }

 private:
  struct slot {
    const cell* c = nullptr;
    part_ref part = 0;
  };
  size_t slot_of(const cell* c) const {
    uint64_t h = reinterpret_cast<uintptr_t>(c) * 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h >> 20) & mask_;
  }
  void grow() {
    std::vector<slot> old;
    old.swap(slots_);
    slots_.resize(old.empty() ? 64 : old.size() * 2);
    mask_ = slots_.size() - 1;
    count_ = 0;
    for (const slot& e : old)
      if (e.c) insert(e.c, e.part);
  }
  std::vector<slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// One distinct application of a term being interned, with its parts.  Once
// interning has answered for it, `t` holds the answer and `s` is null.
struct walk_node {
  cell* t;
  shape* s;
  part_ref left;
  part_ref right;
};
using walk_nodes = pod_stack<walk_node>;

shape* leaf_shape(cell* t, bool make) {
  shape* s = find_leaf_shape(t);
  return (!s && make) ? make_leaf_shape(t) : s;
}

// The distinct applications of root (an application), root first, each
// with its shape, walked depth first with an explicit stack; a part's
// shape is found before the shape of the application that holds it.  A
// cell that only one reference holds is met once, so only cells held more
// than once go into the index that finds a cell met before.  With `make`
// the missing shapes are made; without it a cell whose shape does not
// exist gets null, and so does everything above it.
void walk_shapes(cell* root, bool make, walk_nodes& nodes) {
  cell_index index;
  // An application's entry and how many of its parts are found.
  struct item {
    int64_t n;
    int64_t parts;
  };
  pod_stack<item> work;
  // The part that t stands for: one met before, a leaf's shape, or a new
  // entry, whose shape is found once its parts have theirs.
  auto enter = [&](cell* t) -> part_ref {
    ++T().work;
    bool shared = cell_count(t) > 1;
    part_ref p;
    if (shared && index.find(t, p)) return p;
    if (cell_is_leaf(t)) {
      p = leaf_ref(leaf_shape(t, make));
    } else {
      int64_t n = static_cast<int64_t>(nodes.size());
      nodes.push_back(walk_node{t, nullptr, 0, 0});
      work.push_back({n, 0});
      p = entry_ref(n);
    }
    if (shared) index.insert(t, p);
    return p;
  };
  auto shape_of_part = [&](part_ref p) { return is_leaf_ref(p) ? ref_shape(p) : nodes[ref_entry(p)].s; };
  enter(root);
  while (!work.empty()) {
    item& it = work.back();
    int64_t n = it.n;
    if (it.parts < 2) {
      bool left = it.parts++ == 0;
      cell* t = nodes[static_cast<size_t>(n)].t;
      part_ref part = enter(left ? cell_left(t) : cell_right(t));
      (left ? nodes[static_cast<size_t>(n)].left : nodes[static_cast<size_t>(n)].right) = part;
      continue;
    }
    work.pop_back();
    walk_node& w = nodes[static_cast<size_t>(n)];
    shape* l = shape_of_part(w.left);
    shape* r = shape_of_part(w.right);
    w.s = (l && r) ? find_app_shape(l, r) : nullptr;
    if (!w.s && make) w.s = make_app_shape(l, r);
  }
}

shape* shape_of(cell* root) {
  if (cell_is_leaf(root)) return find_leaf_shape(root);
  walk_nodes nodes;
  walk_shapes(root, false, nodes);
  return nodes[0].s;
}

// The stored leaf of the leaf t's shape s, t itself when none was stored.
cell* intern_leaf(shape* s, cell* t) {
  if (!s->stored) store(s, t);
  return s->stored;
}

// The stored term equal to the application root, storing what is missing:
// a stored equal term answers at once; otherwise the parts are interned,
// function part first, and the term itself is stored when both parts come
// back as its own parts, else a new application of the two results.
cell* intern_app(cell* root) {
  walk_nodes nodes;
  walk_shapes(root, true, nodes);
  struct item {
    int64_t n;
    int64_t parts_done;
  };
  pod_stack<item> work;
  work.push_back({0, false});
  // The answer for a part of the application t.
  auto answer = [&](part_ref p, cell* part) {
    return is_leaf_ref(p) ? intern_leaf(ref_shape(p), part) : nodes[ref_entry(p)].t;
  };
  while (!work.empty()) {
    ++T().work;
    item& it = work.back();
    walk_node& n = nodes[static_cast<size_t>(it.n)];
    if (!n.s) {
      work.pop_back();
      continue;
    }
    if (!n.s->stored && !it.parts_done) {
      // The function part first: a leaf there is interned at once.
      it.parts_done = true;
      if (is_leaf_ref(n.left)) answer(n.left, cell_left(n.t));
      part_ref l = n.left, r = n.right;
      if (!is_leaf_ref(r)) work.push_back({ref_entry(r), false});
      if (!is_leaf_ref(l)) work.push_back({ref_entry(l), false});
      continue;
    }
    work.pop_back();
    if (!n.s->stored) {
      cell* l = answer(n.left, cell_left(n.t));
      cell* r = answer(n.right, cell_right(n.t));
      if (l == cell_left(n.t) && r == cell_right(n.t)) {
        store(n.s, n.t);
      } else {
        value a = app_make(value_of(l), value_of(r));
        store(n.s, a.c);  // the set now holds the new cell
      }
    }
    n.t = n.s->stored;
    n.s = nullptr;
  }
  return nodes[0].t;
}

// The stored term equal to root, which is root itself at once when it is
// marked; the answer is marked.
cell* intern_cell(cell* root) {
  ++T().work;
  if (is_marked(root)) return root;
  cell* r = cell_is_leaf(root) ? intern_leaf(leaf_shape(root, true), root) : intern_app(root);
  mark(r);
  return r;
}

// Takes the term of a leaf's shape out of the set when the leaf is not
// final.
void forget_leaf(cell* leaf, shape* s) {
  if (s && s->stored && !value_is_final(leaf)) unstore(s);
}

}  // namespace

value intern_value(value v) { return value_of(intern_cell(v.c)); }

cell* intern_find(const value& v) {
  if (is_marked(v.c)) return v.c;
  shape* s = shape_of(v.c);
  return s ? s->stored : nullptr;
}

// The shapes of all cells below v are found in one walk first; shapes
// whose last use goes meanwhile are freed only at the end.
void intern_forget(const value& v) {
  if (value_is_final(v.c)) return;
  if (cell_is_leaf(v.c)) {
    forget_leaf(v.c, find_leaf_shape(v.c));
    free_unused();
    return;
  }
  walk_nodes nodes;
  walk_shapes(v.c, false, nodes);
  pod_stack<int64_t> work;
  work.push_back(0);
  while (!work.empty()) {
    const walk_node& n = nodes[static_cast<size_t>(work.back())];
    work.pop_back();
    if (value_is_final(n.t) || !n.s || !n.s->stored) continue;
    unstore(n.s);
    for (auto [p, part] : {std::pair{n.right, cell_right(n.t)}, std::pair{n.left, cell_left(n.t)}}) {
      if (is_leaf_ref(p)) forget_leaf(part, ref_shape(p));
      else work.push_back(ref_entry(p));
    }
  }
  free_unused();
}

void intern_clear() {
  tables& t = T();
  t.leaves.each([&](shape* s) {
    cell_release(s->leaf);
    t.pool.give(s);
  });
  t.apps.each([&](shape* s) {
    if (s->stored) cell_release(s->stored);
    t.pool.give(s);
  });
  t.leaves.clear();
  t.apps.clear();
  t.marked.clear();
  t.unused.clear();
  t.stored = 0;
}

void intern_remove_nonfinal() {
  tables& t = T();
  auto remove = [](shape* s) {
    if (s->stored && !value_is_final(s->stored)) unstore(s);
  };
  t.leaves.each(remove);
  t.apps.each(remove);
  free_unused();
}

int64_t intern_count() { return T().stored; }

int64_t intern_work() { return T().work; }
