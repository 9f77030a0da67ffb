#include "core/intern.h"

#include <vector>

#include "core/annotate.h"

cellset& intern_set_get() {
  static cellset s;
  return s;
}

// Top-down as the definition goes: a term equal to a stored one is answered
// with the stored cell; otherwise its parts are interned (function part
// first) and the term, or its rebuilt form, is stored.  Explicit stacks keep
// deep terms off the native stack.
value intern_value(value v) {
  cellset& set = intern_set_get();
  struct item {
    cell* t;
    int stage;  // 0: look up; 1: function part done; 2: argument part done
  };
  std::vector<item> work{{v.c, 0}};
  std::vector<value> done;
  while (!work.empty()) {
    item& it = work.back();
    cell* t = it.t;
    if (it.stage == 0) {
      if (cellset_node* n = cellset_find(set, value_of(t))) {
        done.push_back(n->key);
        work.pop_back();
      } else if (cell_is_leaf(t)) {
        cellset_insert(set, value_of(t));
        done.push_back(value_of(t));
        work.pop_back();
      } else {
        it.stage = 1;
        work.push_back({cell_left(t), 0});
      }
    } else if (it.stage == 1) {
      it.stage = 2;
      work.push_back({cell_right(t), 0});
    } else {
      value r = std::move(done.back());
      done.pop_back();
      value l = std::move(done.back());
      done.pop_back();
      work.pop_back();
      if (l.c == cell_left(t) && r.c == cell_right(t)) {
        cellset_insert(set, value_of(t));
        done.push_back(value_of(t));
      } else {
        value a = app_make(std::move(l), std::move(r));
        cellset_insert(set, a);
        done.push_back(std::move(a));
      }
    }
  }
  return std::move(done.back());
}

void intern_forget(value v) {
  cellset& set = intern_set_get();
  std::vector<value> work{std::move(v)};
  while (!work.empty()) {
    value t = std::move(work.back());
    work.pop_back();
    if (cell_is_final(t.c)) continue;
    cellset_node* n = cellset_find(set, t);
    if (!n) continue;
    cellset_erase(set, n);
    if (!cell_is_leaf(t.c)) {
      work.push_back(value_of(cell_right(t.c)));
      work.push_back(value_of(cell_left(t.c)));
    }
  }
}
