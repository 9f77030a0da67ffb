// The red-black tree under every ordered set, map, multiset and multimap.
//
// A tree is one pointer to its root node (null is the empty tree); there is
// no element count, no sentinel and no header node.  Every node layout puts
// its payload first (a key, or a key and a value) and then the links:
//
//   parent, left, right   node pointers, null where there is none
//   red                   1 for red, 0 for black
//
// Nodes are allocated one by one and never move their payloads: balancing
// only relinks nodes and changes colours, and erasing a node with two
// children exchanges the positions of that node and its successor instead of
// their payloads.  A node pointer held by a user therefore stays valid until
// that very node is erased.  The root may be red: an insertion may leave it
// so, and it stays red until a later repair recolours it.
//
// The link algorithms below are written once over the node type.  The
// element-level algorithms (descent, insertion, erasure, cloning) are written
// once over a traits type T that a tree instance supplies, and the container
// `rbtree<T>` offers them as member functions and frees its nodes when it
// ends:
//
//   T::node                         the node layout
//   T::key_type                     the type of the node's `key` field
//   int T::cmp(const key_type& k, const node* n)
//                                   < 0 when k comes before n's key, > 0 when
//                                   n's key comes before k, 0 when equal
//   node* T::make(key_type&& k)     a new node holding k (and, for maps, the
//                                   default value); links null, black; a
//                                   multimap also makes a node from a key and
//                                   a value
//   void T::on_equal(node*, key_type&& k)
//                                   the equal-key policy of tree_insert
//   node* T::clone_node(const node*) a new node sharing the payload's parts
//   void T::free_node(node*)        releases the payload (value first, then
//                                   key) and frees the node
//
// Look-ups read their key; insertions take it over and move it into a new
// node.
#pragma once
#include <cstdint>
#include <utility>

#include "support/check.h"

// ---- links ------------------------------------------------------------------

// child[0] is `left`, child[1] is `right`.
template <class N>
inline N*& tree_link(N* n, int d) {
  return d ? n->right : n->left;
}

template <class N>
inline bool tree_is_red(const N* n) {
  return n && n->red;
}

// True when n is its parent's right child; n must have a parent.
template <class N>
inline bool tree_is_right(const N* n) {
  CHECK_S(n->parent != nullptr);
  return n->parent->right == n;
}

template <class N>
inline N* tree_root_of(N* n) {
  while (n->parent) n = n->parent;
  return n;
}

template <class N>
inline N* tree_leftmost(N* n) {
  while (n->left) n = n->left;
  return n;
}

// In-order successor, or null after the last node.
template <class N>
N* tree_succ(N* n) {
  if (n->right) return tree_leftmost(n->right);
  while (n->parent && n->parent->right == n) n = n->parent;
  return n->parent;
}

template <class N>
inline N* tree_begin(N* root) {
  return root ? tree_leftmost(root) : nullptr;
}

// Post-increment: moves the iterator to the successor and returns the node
// it held.  The end iterator (null) cannot be advanced.
template <class N>
N* tree_next(N*& it) {
  CHECK_S(it != nullptr);
  N* n = it;
  it = tree_succ(n);
  return n;
}

// Lifts the child on side 1 - d of x into x's place and returns it: side 0
// is a left rotation, side 1 a right rotation.  The root slot is not
// touched; callers find the root again from a node in the tree.
template <class N>
N* tree_rotate(N* x, int d) {
  N* y = tree_link(x, 1 - d);
  CHECK_S(y != nullptr);
  N* inner = tree_link(y, d);
  tree_link(x, 1 - d) = inner;
  if (inner) inner->parent = x;
  tree_link(y, d) = x;
  N* p = x->parent;
  if (p) tree_link(p, p->right == x ? 1 : 0) = y;
  y->parent = p;
  x->parent = y;
  return y;
}

// Links the red node n as child d of p (p null: n stands alone) and repairs
// the colours upwards.
template <class N>
void tree_fix_insert(N* p, int d, N* n) {
  n->parent = p;
  n->red = 1;
  if (!p) return;
  tree_link(p, d) = n;
  for (;;) {
    if (!p->red) return;
    N* g = p->parent;
    if (!g) {
      p->red = 0;
      return;
    }
    int s = tree_is_right(p) ? 1 : 0;
    N* uncle = tree_link(g, 1 - s);
    if (tree_is_red(uncle)) {
      p->red = 0;
      uncle->red = 0;
      g->red = 1;
      n = g;
      p = g->parent;
      if (!p) return;  // g is the root and stays red
      continue;
    }
    if (n == tree_link(p, 1 - s)) tree_rotate(p, s);  // inner grandchild
    N* top = tree_rotate(g, 1 - s);
    top->red = 0;
    g->red = 1;
    return;
  }
}

// Detaches the black childless node n from its parent and repairs the
// colours.  n itself is left for the caller to free.
template <class N>
void tree_fix_erase(N* n) {
  int s = tree_is_right(n) ? 1 : 0;
  N* p = n->parent;
  tree_link(p, s) = nullptr;
  N* sib = tree_link(p, 1 - s);
  N* near_ = tree_link(sib, s);
  N* far_ = tree_link(sib, 1 - s);
  bool lift_near = false;  // whether the near nephew must rise first
  for (;;) {
    if (sib->red) {
      tree_rotate(p, s);
      p->red = 1;
      sib->red = 0;
      sib = tree_link(p, 1 - s);
      near_ = tree_link(sib, s);
      far_ = tree_link(sib, 1 - s);
      if (tree_is_red(far_)) break;
      if (!tree_is_red(near_)) {
        sib->red = 1;
        p->red = 0;
        return;
      }
      lift_near = true;
      break;
    }
    if (tree_is_red(far_)) break;
    if (tree_is_red(near_)) {
      lift_near = true;
      break;
    }
    if (p->red) {
      sib->red = 1;
      p->red = 0;
      return;
    }
    sib->red = 1;
    n = p;
    p = n->parent;
    if (!p) return;
    s = tree_is_right(n) ? 1 : 0;
    sib = tree_link(p, 1 - s);
    near_ = tree_link(sib, s);
    far_ = tree_link(sib, 1 - s);
  }
  if (lift_near) {
    tree_rotate(sib, 1 - s);
    sib->red = 1;
    near_->red = 0;
    far_ = sib;
    sib = near_;
  }
  tree_rotate(p, s);
  sib->red = p->red;
  p->red = 0;
  far_->red = 0;
}

// Exchanges the places of a and b in the tree (below, after the set of
// pointers it uses).
template <class N>
void tree_swap_nodes(N* a, N* b);

// ---- element-level algorithms -----------------------------------------------

// The node whose key equals k, or null.
template <class T>
typename T::node* tree_find(typename T::node* root, const typename T::key_type& k) {
  for (typename T::node* x = root; x;) {
    int c = T::cmp(k, x);
    if (c == 0) return x;
    x = tree_link(x, c > 0 ? 1 : 0);
  }
  return nullptr;
}

// Unique insertion: the node holding k, new or the equal one (to which the
// instance's equal-key policy applies).
template <class T>
typename T::node* tree_insert(typename T::node*& root, typename T::key_type&& k) {
  using N = typename T::node;
  if (!root) {
    root = T::make(std::move(k));
    return root;
  }
  for (N* x = root;;) {
    int c = T::cmp(k, x);
    if (c == 0) {
      T::on_equal(x, std::move(k));
      return x;
    }
    int d = c > 0 ? 1 : 0;
    N* next = tree_link(x, d);
    if (!next) {
      N* n = T::make(std::move(k));
      tree_fix_insert(x, d, n);
      root = tree_root_of(x);
      return n;
    }
    x = next;
  }
}

// Multi insertion of the fresh node n: an equal key goes right, after every
// equal key already present.
template <class T>
typename T::node* tree_insert_multi(typename T::node*& root, typename T::node* n) {
  using N = typename T::node;
  if (!root) {
    root = n;
    return n;
  }
  for (N* x = root;;) {
    int d = T::cmp(n->key, x) < 0 ? 0 : 1;
    N* next = tree_link(x, d);
    if (!next) {
      tree_fix_insert(x, d, n);
      root = tree_root_of(x);
      return n;
    }
    x = next;
  }
}

// The first node whose key is not before k, or null.
template <class T>
typename T::node* tree_lower(typename T::node* root, const typename T::key_type& k) {
  typename T::node* found = nullptr;
  for (typename T::node* x = root; x;) {
    if (T::cmp(k, x) <= 0) {
      found = x;
      x = x->left;
    } else {
      x = x->right;
    }
  }
  return found;
}

// The first node whose key comes after k, or null.
template <class T>
typename T::node* tree_upper(typename T::node* root, const typename T::key_type& k) {
  typename T::node* found = nullptr;
  for (typename T::node* x = root; x;) {
    if (T::cmp(k, x) < 0) {
      found = x;
      x = x->left;
    } else {
      x = x->right;
    }
  }
  return found;
}

// Takes n out of the tree, releases its payload and frees it.  The caller
// finds the root again from a node that survives.
template <class T>
void tree_unlink(typename T::node* n) {
  using N = typename T::node;
  if (n->left && n->right) tree_swap_nodes(n, tree_leftmost(n->right));
  N* k = n->left ? n->left : n->right;
  if (!k) {
    if (n->parent) {
      if (n->red) tree_link(n->parent, tree_is_right(n) ? 1 : 0) = nullptr;
      else tree_fix_erase(n);
    }
  } else {
    N* p = n->parent;
    if (p) tree_link(p, tree_is_right(n) ? 1 : 0) = k;
    k->parent = p;
  }
  T::free_node(n);
  if (k) k->red = 0;
}

template <class T>
void tree_erase(typename T::node*& root, typename T::node* n) {
  using N = typename T::node;
  if (!n->parent && !n->left && !n->right) {
    T::free_node(n);
    root = nullptr;
    return;
  }
  N* survivor = n->parent ? n->parent : (n->left ? n->left : n->right);
  tree_unlink<T>(n);
  root = tree_root_of(survivor);
}

// Erases every node from first up to, not including, last (null: to the
// end).  Passing the end without meeting a non-null last is a failed check.
template <class T>
void tree_erase_range(typename T::node*& root, typename T::node* first, typename T::node* last) {
  using N = typename T::node;
  for (N* n = first; n != last;) {
    N* next = tree_succ(n);
    tree_erase<T>(root, n);
    CHECK_S(next != nullptr || last == nullptr);
    n = next;
  }
}

// Frees a whole subtree, post-order.  The recursion is as deep as the tree,
// which is logarithmic in its size.
template <class T>
void tree_destroy(typename T::node* n) {
  while (n) {
    tree_destroy<T>(n->left);
    typename T::node* right = n->right;
    T::free_node(n);
    n = right;
  }
}

template <class T>
void tree_node_drop(typename T::node*& slot) {
  tree_destroy<T>(slot);
  slot = nullptr;
}

// A copy of the subtree with the same shape and colours; keys and values are
// shared, not copied.
template <class T>
typename T::node* tree_clone(const typename T::node* n) {
  if (!n) return nullptr;
  typename T::node* c = T::clone_node(n);
  c->parent = nullptr;
  c->red = n->red;
  c->left = tree_clone<T>(n->left);
  if (c->left) c->left->parent = c;
  c->right = tree_clone<T>(n->right);
  if (c->right) c->right->parent = c;
  return c;
}

// ---- the container ------------------------------------------------------------

// An ordered set, map, multiset or multimap: one root pointer, null when
// empty.  It owns its nodes and frees them when it ends; a copy is made
// only on purpose, with clone().  An iterator is a node pointer, null at the
// end; tree_next advances it.
template <class T>
struct rbtree {
  using node = typename T::node;
  using key_type = typename T::key_type;
  node* root = nullptr;

  rbtree() = default;
  rbtree(const rbtree&) = delete;
  rbtree& operator=(const rbtree&) = delete;
  rbtree(rbtree&& o) noexcept : root(o.root) { o.root = nullptr; }
  rbtree& operator=(rbtree&& o) noexcept {
    if (this != &o) {
      clear();
      root = o.root;
      o.root = nullptr;
    }
    return *this;
  }
  ~rbtree() { clear(); }

  bool empty() const { return root == nullptr; }
  node* begin() const { return tree_begin(root); }
  // The node whose key equals k, or null.
  node* find(const key_type& k) const { return tree_find<T>(root, k); }
  // The first node whose key is not before k, or null.
  node* lower(const key_type& k) const { return tree_lower<T>(root, k); }
  // The first node whose key comes after k, or null.
  node* upper(const key_type& k) const { return tree_upper<T>(root, k); }
  // Unique insertion: the node holding k, new or the equal one (to which the
  // instance's equal-key policy applies).
  node* insert(key_type k) { return tree_insert<T>(root, std::move(k)); }
  // Multiset and multimap insertion: always a new node, after the equal keys.
  template <class... Payload>
  node* insert_multi(Payload&&... p) {
    return tree_insert_multi<T>(root, T::make(std::forward<Payload>(p)...));
  }
  // Maps: the value slot of k; a missing key is first inserted with the
  // instance's default value.
  auto& at(key_type k) { return insert(std::move(k))->val; }
  void erase(node* n) { tree_erase<T>(root, n); }
  // Erases every node from first up to, not including, last (null: to the
  // end).
  void erase_range(node* first, node* last) { tree_erase_range<T>(root, first, last); }
  // A copy sharing every key and value.
  rbtree clone() const {
    rbtree c;
    c.root = tree_clone<T>(root);
    return c;
  }
  void clear() { tree_node_drop<T>(root); }
};

// ---- the set of pointers used while exchanging two nodes ---------------------

struct ptrset_node {
  const void* key;
  ptrset_node* parent;
  ptrset_node* left;
  ptrset_node* right;
  uint8_t red;
};

struct ptrset_traits {
  using node = ptrset_node;
  using key_type = const void*;
  static int cmp(const void* k, const node* n) {
    auto a = reinterpret_cast<uintptr_t>(k), b = reinterpret_cast<uintptr_t>(n->key);
    return a < b ? -1 : (a > b ? 1 : 0);
  }
  static node* make(const void* k) { return new node{k, nullptr, nullptr, nullptr, 0}; }
  static void on_equal(node* n, const void*&& k) { n->key = k; }
  static node* clone_node(const node* n) { return new node{n->key, nullptr, nullptr, nullptr, 0}; }
  static void free_node(node* n) { delete n; }
};

// A set of addresses in unsigned order.
using ptrset = rbtree<ptrset_traits>;

// Exchanges the places of a and b in the tree (links and colours), leaving
// their payloads where they are.  The neighbours of both are gathered into a
// set first so that a node next to both is mended exactly once.
template <class N>
void tree_swap_nodes(N* a, N* b) {
  CHECK_S(a != nullptr);
  CHECK_S(b != nullptr);
  if (a == b) return;
  ptrset around;
  N* const neighbours[6] = {a->parent, a->left, a->right, b->parent, b->left, b->right};
  for (N* x : neighbours) around.insert(x);
  for (ptrset_node* it = around.begin(); it;) {
    N* x = const_cast<N*>(static_cast<const N*>(tree_next(it)->key));
    if (!x || x == a || x == b) continue;
    N** links[3] = {&x->parent, &x->left, &x->right};
    for (N** l : links) {
      if (*l == a) *l = b;
      else if (*l == b) *l = a;
    }
  }
  std::swap(a->parent, b->parent);
  std::swap(a->left, b->left);
  std::swap(a->right, b->right);
  std::swap(a->red, b->red);
  // When a and b were neighbours, each now points at itself: mend that.
  for (N** l : {&a->parent, &a->left, &a->right})
    if (*l == a) *l = b;
  for (N** l : {&b->parent, &b->left, &b->right})
    if (*l == b) *l = a;
}

