#include "core/terms/intern.h"

#include <cstring>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/terms/annotate.h"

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
  size_t leaf_hash = 0;    // leaves: the hash of the key's bytes when keyed
  shape* left = nullptr;   // applications: the shapes of the parts
  shape* right = nullptr;
  int64_t uses = 0;        // larger shapes that name this one, +1 while stored
};

// A leaf key keeps the hash of its bytes from the time it was keyed, so that
// its entry is found again for erasing even if the leaf's bytes were written
// since.
struct leaf_key {
  const cell* c;
  size_t hash;
};

size_t hash_of_leaf(const cell* c) {
  return std::hash<std::string_view>()(
      std::string_view(reinterpret_cast<const char*>(leaf_bytes(c)), static_cast<size_t>(leaf_size(c))));
}

struct leaf_key_hash {
  size_t operator()(const leaf_key& k) const { return k.hash; }
};

struct leaf_key_equal {
  bool operator()(const leaf_key& a, const leaf_key& b) const {
    if (a.c == b.c) return true;
    if (a.hash != b.hash) return false;
    int64_t n = leaf_size(a.c);
    return n == leaf_size(b.c) && std::memcmp(leaf_bytes(a.c), leaf_bytes(b.c), static_cast<size_t>(n)) == 0;
  }
};

struct shape_pair {
  const shape* left;
  const shape* right;
  bool operator==(const shape_pair& o) const { return left == o.left && right == o.right; }
};

struct shape_pair_hash {
  size_t operator()(const shape_pair& p) const {
    uint64_t h = reinterpret_cast<uintptr_t>(p.left) * 0x9E3779B97F4A7C15ull;
    h ^= reinterpret_cast<uintptr_t>(p.right) + (h << 6) + (h >> 2);
    h ^= h >> 31;
    h *= 0xBF58476D1CE4E5B9ull;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct tables {
  std::unordered_map<leaf_key, shape*, leaf_key_hash, leaf_key_equal> leaves;
  std::unordered_map<shape_pair, shape*, shape_pair_hash> apps;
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
      t.leaves.erase({s->leaf, s->leaf_hash});
      cell_release(s->leaf);
    } else {
      t.apps.erase({s->left, s->right});
      drop_use(s->left);
      drop_use(s->right);
    }
    delete s;
  }
}

shape* find_leaf_shape(const cell* c) {
  auto it = T().leaves.find({c, hash_of_leaf(c)});
  return it == T().leaves.end() ? nullptr : it->second;
}

shape* find_app_shape(const shape* l, const shape* r) {
  auto it = T().apps.find({l, r});
  return it == T().apps.end() ? nullptr : it->second;
}

shape* make_leaf_shape(cell* c) {
  auto* s = new shape();
  cell_retain(c);
  s->leaf = c;
  s->leaf_hash = hash_of_leaf(c);
  T().leaves.emplace(leaf_key{c, s->leaf_hash}, s);
  return s;
}

shape* make_app_shape(shape* l, shape* r) {
  auto* s = new shape();
  s->left = l;
  s->right = r;
  ++l->uses;
  ++r->uses;
  T().apps.emplace(shape_pair{l, r}, s);
  return s;
}

// Stores t as the term of its shape.  A leaf shape keys on the stored leaf
// itself, so the set holds one reference to a stored leaf, as to any
// stored term.
void store(shape* s, cell* t) {
  if (s->leaf && s->leaf != t) {
    tables& tb = T();
    tb.leaves.erase({s->leaf, s->leaf_hash});
    cell_release(s->leaf);
    cell_retain(t);
    s->leaf = t;
    s->leaf_hash = hash_of_leaf(t);
    tb.leaves.emplace(leaf_key{t, s->leaf_hash}, s);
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

// The entry index of each distinct cell met by one walk: open addressing
// over a power-of-two table, grown at half load; nothing is ever removed.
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
// parts' entries.
struct walk_node {
  cell* t;
  shape* s;
  int64_t left;
  int64_t right;
  cell* result;
};

// The distinct cells of root, parts before the applications that hold
// them (root last), walked with an explicit stack.  With `make` the
// missing shapes are made; without it a cell whose shape does not exist
// gets null, and so does everything above it.
void walk_shapes(cell* root, bool make, std::vector<walk_node>& nodes,
                 cell_index& index) {
  struct item {
    cell* t;
    bool parts_done;
  };
  std::vector<item> work{{root, false}};
  while (!work.empty()) {
    ++T().work;
    item& it = work.back();
    cell* t = it.t;
    if (index.find(t) >= 0) {
      work.pop_back();
      continue;
    }
    if (!cell_is_leaf(t) && !it.parts_done) {
      it.parts_done = true;
      cell* l = cell_left(t);
      cell* r = cell_right(t);
      work.push_back({r, false});
      work.push_back({l, false});
      continue;
    }
    work.pop_back();
    walk_node n{t, nullptr, -1, -1, nullptr};
    if (cell_is_leaf(t)) {
      n.s = find_leaf_shape(t);
      if (!n.s && make) n.s = make_leaf_shape(t);
    } else {
      n.left = index.find(cell_left(t));
      n.right = index.find(cell_right(t));
      shape* l = nodes[static_cast<size_t>(n.left)].s;
      shape* r = nodes[static_cast<size_t>(n.right)].s;
      n.s = (l && r) ? find_app_shape(l, r) : nullptr;
      if (!n.s && make) n.s = make_app_shape(l, r);
    }
    index.insert(t, static_cast<int64_t>(nodes.size()));
    nodes.push_back(n);
  }
}

shape* shape_of(cell* root) {
  if (cell_is_leaf(root)) return find_leaf_shape(root);
  std::vector<walk_node> nodes;
  cell_index index;
  walk_shapes(root, false, nodes, index);
  return nodes.back().s;
}

// The stored term equal to root, storing what is missing: a stored equal
// term answers at once; otherwise the parts are interned, function part
// first, and the term itself is stored when both parts come back as its own
// parts, else a new application of the two results.
cell* intern_cell(cell* root) {
  std::vector<walk_node> nodes;
  cell_index index;
  walk_shapes(root, true, nodes, index);
  struct item {
    int64_t n;
    bool parts_done;
  };
  std::vector<item> work{{static_cast<int64_t>(nodes.size()) - 1, false}};
  while (!work.empty()) {
    ++T().work;
    item& it = work.back();
    walk_node& n = nodes[static_cast<size_t>(it.n)];
    if (n.result) {
      work.pop_back();
      continue;
    }
    if (n.s->stored) {
      n.result = n.s->stored;
      work.pop_back();
      continue;
    }
    if (n.left < 0) {
      store(n.s, n.t);
      n.result = n.t;
      work.pop_back();
      continue;
    }
    if (!it.parts_done) {
      it.parts_done = true;
      int64_t l = n.left, r = n.right;
      work.push_back({r, false});
      work.push_back({l, false});
      continue;
    }
    work.pop_back();
    cell* l = nodes[static_cast<size_t>(n.left)].result;
    cell* r = nodes[static_cast<size_t>(n.right)].result;
    if (l == cell_left(n.t) && r == cell_right(n.t)) {
      store(n.s, n.t);
    } else {
      value a = app_make(value_of(l), value_of(r));
      store(n.s, a.c);  // the set now holds the new cell
    }
    n.result = n.s->stored;
  }
  return nodes.back().result;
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
  std::vector<walk_node> nodes;
  cell_index index;
  walk_shapes(v.c, false, nodes, index);
  std::vector<int64_t> work{static_cast<int64_t>(nodes.size()) - 1};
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
  for (auto& e : t.leaves) {
    cell_release(e.second->leaf);
    delete e.second;
  }
  for (auto& e : t.apps) {
    if (e.second->stored) cell_release(e.second->stored);
    delete e.second;
  }
  t.leaves.clear();
  t.apps.clear();
  t.unused.clear();
  t.stored = 0;
}

void intern_remove_nonfinal() {
  tables& t = T();
  for (auto& e : t.leaves)
    if (e.second->stored && !value_is_final(e.second->stored)) unstore(e.second);
  for (auto& e : t.apps)
    if (e.second->stored && !value_is_final(e.second->stored)) unstore(e.second);
  free_unused();
}

int64_t intern_count() { return T().stored; }

int64_t intern_work() { return T().work; }
