#include "core/intern.h"

#include <unordered_map>
#include <vector>

#include "core/annotate.h"

namespace {

struct child_pair {
  cell* left;
  cell* right;
  bool operator==(const child_pair& o) const { return left == o.left && right == o.right; }
};

struct child_pair_hash {
  size_t operator()(const child_pair& p) const {
    uint64_t a = reinterpret_cast<uintptr_t>(p.left), b = reinterpret_cast<uintptr_t>(p.right);
    return static_cast<size_t>((a * 0x9E3779B97F4A7C15ull) ^ (b + 0x632BE59BD9B4E019ull + (a << 6)));
  }
};

// The stored leaves, in the term order.
cellset& leaf_set() {
  static cellset s;
  return s;
}

// The stored applications by the cells of their parts; each entry owns one
// reference to its application.
using app_map = std::unordered_map<child_pair, cell*, child_pair_hash>;
app_map& app_index() {
  static auto* index = new app_map();
  return *index;
}

cell* find_leaf(cell* t) {
  cellset_node* n = cellset_find(leaf_set(), value_of(t));
  return n ? n->key.c : nullptr;
}

cell* find_app(cell* l, cell* r) {
  auto it = app_index().find({l, r});
  return it == app_index().end() ? nullptr : it->second;
}

void store_app(cell* t) {
  cell_retain(t);
  app_index()[{cell_left(t), cell_right(t)}] = t;
}

void drop_app(app_map::iterator it) {
  cell* t = it->second;
  app_index().erase(it);
  cell_release(t);
}

// The canonical cell of a term: parts first, then one look-up per
// application; every distinct cell of the term is visited once, with an
// explicit stack for deep terms.  With `store` the missing terms are stored
// on the way; without it the answer is null as soon as one is missing.
cell* canonical_of(cell* root, bool store) {
  std::unordered_map<cell*, cell*> memo;
  struct item {
    cell* t;
    bool parts_done;
  };
  std::vector<item> work{{root, false}};
  while (!work.empty()) {
    item it = work.back();
    cell* t = it.t;
    if (memo.count(t)) {
      work.pop_back();
      continue;
    }
    if (!cell_is_leaf(t) && !it.parts_done) {
      work.back().parts_done = true;
      work.push_back({cell_right(t), false});
      work.push_back({cell_left(t), false});
      continue;
    }
    work.pop_back();
    cell* stored;
    if (cell_is_leaf(t)) {
      stored = find_leaf(t);
      if (!stored && store) {
        cellset_insert(leaf_set(), value_of(t));
        stored = t;
      }
    } else {
      cell* l = memo[cell_left(t)];
      cell* r = memo[cell_right(t)];
      stored = find_app(l, r);
      if (!stored && store) {
        if (l == cell_left(t) && r == cell_right(t)) {
          stored = t;
          store_app(stored);
        } else {
          value a = app_make(value_of(l), value_of(r));
          stored = a.c;
          store_app(stored);  // the index now holds the new cell
        }
      }
    }
    if (!stored) return nullptr;
    memo[t] = stored;
  }
  return memo[root];
}

}  // namespace

value intern_value(value v) { return value_of(canonical_of(v.c, true)); }

cell* intern_find(const value& v) { return canonical_of(v.c, false); }

void intern_forget(value v) {
  std::vector<value> work{std::move(v)};
  while (!work.empty()) {
    value t = std::move(work.back());
    work.pop_back();
    if (cell_is_final(t.c)) continue;
    cell* stored = intern_find(t);
    if (!stored) continue;
    if (cell_is_leaf(stored)) {
      cellset_erase(leaf_set(), cellset_find(leaf_set(), value_of(stored)));
    } else {
      drop_app(app_index().find({cell_left(stored), cell_right(stored)}));
    }
    if (!cell_is_leaf(t.c)) {
      work.push_back(value_of(cell_right(t.c)));
      work.push_back(value_of(cell_left(t.c)));
    }
  }
}

void intern_clear() {
  cellset_destroy(leaf_set());
  app_map& index = app_index();
  for (auto& e : index) cell_release(e.second);
  index.clear();
}

void intern_remove_nonfinal() {
  cellset& leaves = leaf_set();
  for (cellset_node* it = cellset_begin(leaves); it;) {
    cellset_node* n = cellset_next(it);
    if (!cell_is_final(n->key.c)) cellset_erase(leaves, n);
  }
  app_map& index = app_index();
  for (auto it = index.begin(); it != index.end();) {
    if (cell_is_final(it->second)) {
      ++it;
    } else {
      cell* t = it->second;
      it = index.erase(it);
      cell_release(t);
    }
  }
}

int64_t intern_count() {
  int64_t n = static_cast<int64_t>(app_index().size());
  for (cellset_node* it = cellset_begin(leaf_set()); it; cellset_next(it)) ++n;
  return n;
}
