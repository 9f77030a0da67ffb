#include "core/reader/builtin_map.h"

#include <utility>

namespace {

struct builtinmap_traits {
  using node = builtinmap_node;
  using key_type = str;
  static int cmp(const str& k, const node* n) { return str_compare(k, n->key); }
  static node* make(str&& k) { return new node{std::move(k), builtin{0, nullptr}, nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }
};

}  // namespace

builtinmap_node* builtinmap_find(const builtinmap& m, str key) { return tree_find<builtinmap_traits>(m.root, key); }
builtin& builtinmap_at(builtinmap& m, str key) {
  return tree_insert<builtinmap_traits>(m.root, std::move(key))->val;
}
void builtinmap_unlink(builtinmap_node* n) { tree_unlink<builtinmap_traits>(n); }
void builtinmap_erase(builtinmap& m, builtinmap_node* n) { tree_erase<builtinmap_traits>(m.root, n); }
void builtinmap_destroy(builtinmap& m) { tree_node_drop<builtinmap_traits>(m.root); }
builtinmap_node* builtinmap_begin(const builtinmap& m) { return tree_begin(m.root); }
builtinmap_node* builtinmap_next(builtinmap_node*& it) { return tree_next(it); }
