#include "core/terms/cellmaps.h"

#include <utility>

#include "core/terms/order.h"

namespace {

struct cellset_traits {
  using node = cellset_node;
  using key_type = value;
  // A value a comes before b when value_order(a, b) > 0.
  static int cmp(const value& k, const node* n) { return -value_order(k.c, n->key.c); }
  static node* make(value&& k) { return new node{std::move(k), nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node* n, value&& k) { value_assign(n->key, k); }
  static node* clone_node(const node* n) { return new node{n->key, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) {
    value_release(std::move(n->key));
    delete n;
  }
};

struct cellmap_traits {
  using node = cellmap_node;
  using key_type = str;
  static int cmp(const str& k, const node* n) { return str_compare(k, n->key); }
  static node* make(str&& k) { return new node{std::move(k), leaf_eight(), nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) {
    value_release(std::move(n->val));
    delete n;
  }
};

}  // namespace

// ---- cellset ------------------------------------------------------------------

cellset_node* cellset_find(const cellset& s, value key) { return tree_find<cellset_traits>(s.root, key); }
cellset_node* cellset_insert(cellset& s, value key) { return tree_insert<cellset_traits>(s.root, std::move(key)); }
void cellset_erase(cellset& s, cellset_node* n) { tree_erase<cellset_traits>(s.root, n); }
void cellset_destroy(cellset& s) { tree_node_drop<cellset_traits>(s.root); }
cellset_node* cellset_begin(const cellset& s) { return tree_begin(s.root); }
cellset_node* cellset_next(cellset_node*& it) { return tree_next(it); }

// ---- cellmap ------------------------------------------------------------------

cellmap_node* cellmap_find(const cellmap& m, str key) { return tree_find<cellmap_traits>(m.root, key); }
cellmap_node* cellmap_upper(const cellmap& m, str key) { return tree_upper<cellmap_traits>(m.root, key); }
value& cellmap_at(cellmap& m, str key) { return tree_insert<cellmap_traits>(m.root, std::move(key))->val; }
void cellmap_erase(cellmap& m, cellmap_node* n) { tree_erase<cellmap_traits>(m.root, n); }
void cellmap_erase_range(cellmap& m, cellmap_node* first, cellmap_node* last) {
  tree_erase_range<cellmap_traits>(m.root, first, last);
}
cellmap_node* cellmap_begin(const cellmap& m) { return tree_begin(m.root); }
cellmap_node* cellmap_next(cellmap_node*& it) { return tree_next(it); }
cellmap_node* cellmap_get(cellmap_node* it) { return tree_get(it); }
cellmap cellmap_clone(const cellmap& m) { return cellmap{tree_clone<cellmap_traits>(m.root)}; }
void cellmap_destroy(cellmap& m) { tree_node_drop<cellmap_traits>(m.root); }
void cellmap_node_drop(cellmap_node*& slot) { tree_node_drop<cellmap_traits>(slot); }

void cellmap_entry_release(cellmap_entry e) {
  value_release(std::move(e.val));
  str_release(std::move(e.key));
}
