#include "support/containers.h"

#include <utility>

namespace {

// Order of every str-keyed node layout.
template <class N>
struct str_keyed {
  using node = N;
  using key_type = str;
  static int cmp(const str& k, const N* n) { return str_compare(k, n->key); }
  static void free_node(N* n) { delete n; }  // members go value first, then key
};

struct strset_traits : str_keyed<strset_node> {
  static node* make(str&& k) { return new node{std::move(k), nullptr, nullptr, nullptr, 0}; }
  // An equal key replaces the stored one.
  static void on_equal(node* n, str&& k) { n->key = std::move(k); }
  static node* clone_node(const node* n) { return new node{n->key, nullptr, nullptr, nullptr, 0}; }
};

struct strmap_traits : str_keyed<strmap_node> {
  static node* make(str&& k) { return new node{std::move(k), str(), nullptr, nullptr, nullptr, 0}; }
  // An equal key finds the entry unchanged.
  static void on_equal(node*, str&&) {}
  static node* clone_node(const node* n) { return new node{n->key, n->val, nullptr, nullptr, nullptr, 0}; }
};

struct numbag_traits {
  using node = numbag_node;
  using key_type = int64_t;
  static int cmp(int64_t k, const node* n) { return k < n->key ? -1 : (k > n->key ? 1 : 0); }
  static void free_node(node* n) { delete n; }
};

}  // namespace

// ---- strset -------------------------------------------------------------------

strset_node* strset_find(const strset& s, str key) { return tree_find<strset_traits>(s.root, key); }
strset_node* strset_insert(strset& s, str key) { return tree_insert<strset_traits>(s.root, std::move(key)); }
void strset_erase(strset& s, strset_node* n) { tree_erase<strset_traits>(s.root, n); }
void strset_erase_range(strset& s, strset_node* first, strset_node* last) {
  tree_erase_range<strset_traits>(s.root, first, last);
}
strset strset_clone(const strset& s) { return strset{tree_clone<strset_traits>(s.root)}; }
void strset_destroy(strset& s) { tree_node_drop<strset_traits>(s.root); }
void strset_node_drop(strset_node*& slot) { tree_node_drop<strset_traits>(slot); }
strset_node* strset_begin(const strset& s) { return tree_begin(s.root); }
strset_node* strset_next(strset_node*& it) { return tree_next(it); }

// ---- numbag -------------------------------------------------------------------

numbag_node* numbag_insert(numbag& b, int64_t key) {
  return tree_insert_multi<numbag_traits>(b.root, new numbag_node{key, nullptr, nullptr, nullptr, 0});
}
void numbag_erase(numbag& b, numbag_node* n) { tree_erase<numbag_traits>(b.root, n); }
void numbag_destroy(numbag& b) { tree_node_drop<numbag_traits>(b.root); }
void numbag_node_drop(numbag_node*& slot) { tree_node_drop<numbag_traits>(slot); }
numbag_node* numbag_begin(const numbag& b) { return tree_begin(b.root); }
numbag_node* numbag_next(numbag_node*& it) { return tree_next(it); }

// ---- strmap -------------------------------------------------------------------

str& strmap_at(strmap& m, str key) { return tree_insert<strmap_traits>(m.root, std::move(key))->val; }
strmap_node* strmap_find(const strmap& m, str key) { return tree_find<strmap_traits>(m.root, key); }
void strmap_erase(strmap& m, strmap_node* n) { tree_erase<strmap_traits>(m.root, n); }
void strmap_destroy(strmap& m) { tree_node_drop<strmap_traits>(m.root); }
void strmap_node_drop(strmap_node*& slot) { tree_node_drop<strmap_traits>(slot); }
void strmap_node_free(strmap_node* n) { strmap_traits::free_node(n); }
strmap_node* strmap_begin(const strmap& m) { return tree_begin(m.root); }
strmap_node* strmap_next(strmap_node*& it) { return tree_next(it); }

// ---- strmulti -----------------------------------------------------------------

strmap_node* strmulti_insert(strmulti& m, str key, str val) {
  auto* n = new strmap_node{std::move(key), std::move(val), nullptr, nullptr, nullptr, 0};
  return tree_insert_multi<strmap_traits>(m.root, n);
}
strmap_node* strmulti_lower(const strmulti& m, str key) { return tree_lower<strmap_traits>(m.root, key); }
strmap_node* strmulti_upper(const strmulti& m, str key) { return tree_upper<strmap_traits>(m.root, key); }
void strmulti_erase_range(strmulti& m, strmap_node* first, strmap_node* last) {
  tree_erase_range<strmap_traits>(m.root, first, last);
}
void strmulti_destroy(strmulti& m) { tree_node_drop<strmap_traits>(m.root); }
strmap_node* strmulti_begin(const strmulti& m) { return tree_begin(m.root); }
