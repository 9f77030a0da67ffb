#include "core/terms/intern.h"

#include <cstring>
#include <new>
#include <string_view>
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

struct shape {
  cell* stored = nullptr;  // the stored term, or null; applications own it
  cell* leaf = nullptr;    // leaves: a leaf of this shape, owned; the key
  shape* left = nullptr;   // applications: the shapes of the parts
  shape* right = nullptr;
  // The hash of the key from the time it was keyed, so that a leaf's entry
  // is found again for erasing even if the leaf's bytes were written since.
  size_t hash = 0;
  int64_t uses = 0;  // larger shapes that name this one, +1 while stored
};

size_t hash_of_leaf(const cell* c) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(leaf_bytes(c)), static_cast<size_t>(leaf_size(c))));
}

bool leaf_bytes_equal(const cell* a, const cell* b) {
  if (a == b) return true;
  int64_t n = leaf_size(a);
  return n == leaf_size(b) && std::memcmp(leaf_bytes(a), leaf_bytes(b), static_cast<size_t>(n)) == 0;
}

size_t hash_of_parts(const shape* l, const shape* r) {
  uint64_t h = reinterpret_cast<uintptr_t>(l) * 0x9E3779B97F4A7C15ull;
  h ^= reinterpret_cast<uintptr_t>(r) + (h << 6) + (h >> 2);
  h ^= h >> 31;
  h *= 0xBF58476D1CE4E5B9ull;
  return static_cast<size_t>(h ^ (h >> 29));
}

// The shapes of one kind, by the hash of their keys: open addressing with
// linear probing over a power-of-two array, at most half full.  An entry
// that goes moves the entries of its run back, so that no slot is ever a
// tombstone and a look-up stops at the first empty slot.  A slot is one
// word: the shape's address, which user space keeps below 2^47, with the
// top 16 bits of its hash above it, so that a probe reads a shape only
// when those bits match.
class shape_table {
 public:
  shape_table() = default;
  shape_table(const shape_table&) = delete;
  shape_table& operator=(const shape_table&) = delete;
  ~shape_table() { clear(); }

  // The shape with hash h for which same(shape) holds, or null.
  template <class Same>
  shape* find(size_t h, Same same) const {
    if (!slots_) return nullptr;
    uint64_t tag = tag_of(h);
    for (size_t i = h & mask_;; i = (i + 1) & mask_) {
      uint64_t e = slots_[i];
      if (!e) return nullptr;
      if ((e & tag_mask) == tag && same(shape_in(e))) return shape_in(e);
    }
  }
  void insert(shape* s) {
    if (2 * (count_ + 1) > size_) grow();
    put(s);
    ++count_;
  }
  void erase(const shape* s) {
    size_t i = s->hash & mask_;
    while (shape_in(slots_[i]) != s) i = (i + 1) & mask_;
    for (size_t j = (i + 1) & mask_; slots_[j]; j = (j + 1) & mask_) {
      size_t home = shape_in(slots_[j])->hash & mask_;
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
      if (slots_[i]) f(shape_in(slots_[i]));
  }
  void clear() {
    if (slots_) platform_buffer_free(slots_, size_ * sizeof(uint64_t));
    slots_ = nullptr;
    size_ = mask_ = count_ = 0;
  }

 private:
  static constexpr int tag_shift = 48;
  static constexpr uint64_t tag_mask = ~((uint64_t(1) << tag_shift) - 1);
  static uint64_t tag_of(size_t h) { return static_cast<uint64_t>(h) & tag_mask; }
  static shape* shape_in(uint64_t e) { return reinterpret_cast<shape*>(e & ~tag_mask); }
  void put(shape* s) {
    CHECK_B((reinterpret_cast<uintptr_t>(s) & tag_mask) == 0);
    size_t i = s->hash & mask_;
    while (slots_[i]) i = (i + 1) & mask_;
    slots_[i] = reinterpret_cast<uintptr_t>(s) | tag_of(s->hash);
  }
  void grow() {
    uint64_t* old = slots_;
    size_t old_size = size_;
    size_ = old_size ? 2 * old_size : 64;
    mask_ = size_ - 1;
    slots_ = static_cast<uint64_t*>(platform_buffer_alloc(size_ * sizeof(uint64_t)));
    std::memset(slots_, 0, size_ * sizeof(uint64_t));
    for (size_t i = 0; i < old_size; ++i)
      if (old[i]) put(shape_in(old[i]));
    if (old) platform_buffer_free(old, old_size * sizeof(uint64_t));
  }
  uint64_t* slots_ = nullptr;
  size_t size_ = 0;
  size_t mask_ = 0;
  size_t count_ = 0;
};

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
};

// Allocated once and never destroyed, so that releasing the global tables
// at exit may still call intern_clear.
tables& T() {
  static tables* t = new tables();
  return *t;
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
    if (s->leaf) {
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
  ++l->uses;
  ++r->uses;
  T().apps.insert(s);
  return s;
}

// Stores t as the term of its shape.  A leaf shape keys on the stored leaf
// itself, so the set holds one reference to a stored leaf, as to any
// stored term.
void store(shape* s, cell* t) {
  if (s->leaf && s->leaf != t) {
    tables& tb = T();
    tb.leaves.erase(s);
    cell_release(s->leaf);
    cell_retain(t);
    s->leaf = t;
    s->hash = hash_of_leaf(t);
    tb.leaves.insert(s);
  } else if (!s->leaf) {
    cell_retain(t);
  }
  s->stored = t;
  ++s->uses;
  ++T().stored;
}

void unstore(shape* s) {
  if (!s->leaf) cell_release(s->stored);
  s->stored = nullptr;
  --T().stored;
  drop_use(s);
}

// The entry index of each distinct cell met by one walk that may be met
// again: open addressing over a power-of-two table, grown at half load;
// nothing is ever removed.
class cell_index {
 public:
  // The index stored for c, or -1.
  int64_t find(const cell* c) const {
    if (slots_.empty()) return -1;
    for (size_t i = slot_of(c);; i = (i + 1) & mask_) {
      ++T().work;
      if (slots_[i].c == c) return slots_[i].n;
      if (!slots_[i].c) return -1;
    }
  }
  void insert(const cell* c, int64_t n) {
    if (2 * (count_ + 1) > slots_.size()) grow();
    size_t i = slot_of(c);
    while (slots_[i].c) i = (i + 1) & mask_;
    slots_[i] = {c, n};
    ++count_;
  }

 private:
  struct slot {
    const cell* c = nullptr;
    int64_t n = 0;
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
      if (e.c) insert(e.c, e.n);
  }
  std::vector<slot> slots_;
  size_t mask_ = 0;
  size_t count_ = 0;
};

// One distinct cell of a term being interned, with the indices of its
// parts' entries (-1 for a leaf).  Once interning has answered for it, `t`
// holds the answer and `s` is null.
struct walk_node {
  cell* t;
  shape* s;
  int64_t left;
  int64_t right;
};
using walk_nodes = pod_stack<walk_node>;

// The distinct cells of root, root first, each with its shape, walked depth
// first with an explicit stack; a part's shape is found before the shape
// of the application that holds it.  A cell that only one reference holds
// is met once, so only cells held more than once go into the index that
// finds a cell met before.  With `make` the missing shapes are made;
// without it a cell whose shape does not exist gets null, and so does
// everything above it.
void walk_shapes(cell* root, bool make, walk_nodes& nodes) {
  cell_index index;
  // An application's entry and how many of its parts have entries.
  struct item {
    int64_t n;
    int64_t parts;
  };
  pod_stack<item> work;
  // The entry of t: one met before, or a new one, whose shape is found at
  // once for a leaf and once its parts have theirs for an application.
  auto enter = [&](cell* t) -> int64_t {
    ++T().work;
    bool shared = cell_count(t) > 1;
    if (shared) {
      int64_t found = index.find(t);
      if (found >= 0) return found;
    }
    int64_t n = static_cast<int64_t>(nodes.size());
    if (shared) index.insert(t, n);
    nodes.push_back(walk_node{t, nullptr, -1, -1});
    if (!cell_is_leaf(t)) {
      work.push_back({n, 0});
    } else {
      shape* s = find_leaf_shape(t);
      nodes.back().s = (!s && make) ? make_leaf_shape(t) : s;
    }
    return n;
  };
  enter(root);
  while (!work.empty()) {
    item& it = work.back();
    int64_t n = it.n;
    if (it.parts < 2) {
      bool left = it.parts++ == 0;
      cell* t = nodes[static_cast<size_t>(n)].t;
      int64_t part = enter(left ? cell_left(t) : cell_right(t));
      (left ? nodes[static_cast<size_t>(n)].left : nodes[static_cast<size_t>(n)].right) = part;
      continue;
    }
    work.pop_back();
    walk_node& w = nodes[static_cast<size_t>(n)];
    shape* l = nodes[static_cast<size_t>(w.left)].s;
    shape* r = nodes[static_cast<size_t>(w.right)].s;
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

// The stored term equal to root, storing what is missing: a stored equal
// term answers at once; otherwise the parts are interned, function part
// first, and the term itself is stored when both parts come back as its own
// parts, else a new application of the two results.
cell* intern_cell(cell* root) {
  walk_nodes nodes;
  walk_shapes(root, true, nodes);
  struct item {
    int64_t n;
    int64_t parts_done;
  };
  pod_stack<item> work;
  work.push_back({0, false});
  while (!work.empty()) {
    ++T().work;
    item& it = work.back();
    walk_node& n = nodes[static_cast<size_t>(it.n)];
    if (!n.s) {
      work.pop_back();
      continue;
    }
    if (!n.s->stored && n.left >= 0 && !it.parts_done) {
      it.parts_done = true;
      int64_t l = n.left, r = n.right;
      work.push_back({r, false});
      work.push_back({l, false});
      continue;
    }
    work.pop_back();
    if (n.s->stored) {
      n.t = n.s->stored;
    } else if (n.left < 0) {
      store(n.s, n.t);
    } else {
      cell* l = nodes[static_cast<size_t>(n.left)].t;
      cell* r = nodes[static_cast<size_t>(n.right)].t;
      if (l == cell_left(n.t) && r == cell_right(n.t)) {
        store(n.s, n.t);
      } else {
        value a = app_make(value_of(l), value_of(r));
        store(n.s, a.c);  // the set now holds the new cell
      }
      n.t = n.s->stored;
    }
    n.s = nullptr;
  }
  return nodes[0].t;
}

}  // namespace

value intern_value(value v) { return value_of(intern_cell(v.c)); }

cell* intern_find(const value& v) {
  shape* s = shape_of(v.c);
  return s ? s->stored : nullptr;
}

// The shapes of all cells below v are found in one walk first; shapes
// whose last use goes meanwhile are freed only at the end.
void intern_forget(const value& v) {
  if (value_is_final(v.c)) return;
  walk_nodes nodes;
  walk_shapes(v.c, false, nodes);
  pod_stack<int64_t> work;
  work.push_back(0);
  while (!work.empty()) {
    const walk_node& n = nodes[static_cast<size_t>(work.back())];
    work.pop_back();
    if (value_is_final(n.t) || !n.s || !n.s->stored) continue;
    unstore(n.s);
    if (n.left >= 0) {
      work.push_back(n.right);
      work.push_back(n.left);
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
