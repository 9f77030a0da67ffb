#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "core/terms/builtin_map.h"
#include "core/terms/cellmaps.h"
#include "core/terms/order.h"
#include "support/containers.h"

namespace {

// ---- structure checks shared by every instance ---------------------------------

// Checks parent links, no red node with a red child and equal black counts on
// every path; returns the black count of the subtree (nulls count 1).
template <class N>
int black_height(const N* n, const N* parent) {
  if (!n) return 1;
  EXPECT_EQ(n->parent, parent);
  if (n->red) {
    EXPECT_FALSE(n->left && n->left->red);
    EXPECT_FALSE(n->right && n->right->red);
  }
  int l = black_height<N>(n->left, n);
  int r = black_height<N>(n->right, n);
  EXPECT_EQ(l, r);
  return l + (n->red ? 0 : 1);
}

template <class N>
std::vector<N*> in_order(N* root) {
  std::vector<N*> out;
  for (N* it = tree_begin(root); it;) out.push_back(tree_next(it));
  return out;
}

// ---- key universes -------------------------------------------------------------

// Distinct byte strings: short and long, with NUL, high bytes and prefixes of
// one another, so that the unsigned order and "shorter first" both matter.
const std::vector<std::string>& string_keys() {
  static const std::vector<std::string> keys = [] {
    std::mt19937 rng(7);
    const char alphabet[] = {'\0', 'a', 'b', 'z', '\x01', '\x80', '\xff'};
    std::set<std::string> seen;
    std::vector<std::string> out;
    while (out.size() < 400) {
      std::string s(rng() % 5, '\0');
      for (char& c : s) c = alphabet[rng() % sizeof alphabet];
      if (seen.insert(s).second) out.push_back(s);
    }
    return out;
  }();
  return keys;
}

str skey(int k) {
  const std::string& s = string_keys()[static_cast<size_t>(k)];
  return str_from_bytes(s.data(), static_cast<int64_t>(s.size()));
}
std::string text_of(const str& s) { return std::string(str_view(s)); }
bool skey_less(int a, int b) { return string_keys()[size_t(a)] < string_keys()[size_t(b)]; }

// ---- one random run for every unique-key instance --------------------------------

// Each adapter gives the instance's operations on keys numbered 0 .. universe-1.
struct strset_ops {
  using node = strset_node;
  strset c;
  static constexpr int universe = 400;
  static bool less(int a, int b) { return skey_less(a, b); }
  node* root() { return c.root; }
  node* insert(int k) {
    str key = skey(k);
    str_block* block = key.b;
    node* n = c.insert(key);
    EXPECT_EQ(n->key.b, block);  // an equal key replaces the stored one
    return n;
  }
  node* find(int k) { return c.find(skey(k)); }
  void erase(node* n) { c.erase(n); }
  static bool holds(const node* n, int k) { return text_of(n->key) == string_keys()[size_t(k)]; }
  void destroy() { c.clear(); }
};

struct strmap_ops {
  using node = strmap_node;
  strmap c;
  static constexpr int universe = 400;
  static bool less(int a, int b) { return skey_less(a, b); }
  node* root() { return c.root; }
  node* insert(int k) {
    node* old = find(k);
    str& slot = c.at(skey(k));
    if (!old) {
      EXPECT_EQ(str_len(slot), 0);  // a missing key reads as the empty str
      slot = str_cat(skey(k), str_from_text("!"));
    }
    return find(k);
  }
  node* find(int k) { return c.find(skey(k)); }
  void erase(node* n) { c.erase(n); }
  static bool holds(const node* n, int k) {
    return text_of(n->key) == string_keys()[size_t(k)] && text_of(n->val) == string_keys()[size_t(k)] + "!";
  }
  void destroy() { c.clear(); }
};

struct cellmap_ops {
  using node = cellmap_node;
  cellmap c;
  static constexpr int universe = 400;
  static bool less(int a, int b) { return skey_less(a, b); }
  node* root() { return c.root; }
  node* insert(int k) {
    node* old = find(k);
    value& slot = c.at(skey(k));
    if (!old) {
      EXPECT_TRUE(leaf_is(slot, "8"));
      slot = leaf_from_str(str_from_view("v" + std::to_string(k)));
    }
    return find(k);
  }
  node* find(int k) { return c.find(skey(k)); }
  void erase(node* n) { c.erase(n); }
  static bool holds(const node* n, int k) {
    return text_of(n->key) == string_keys()[size_t(k)] && leaf_is(n->val, ("v" + std::to_string(k)).c_str());
  }
  void destroy() { c.clear(); }
};

value* fake_handler(value* out, value*) { return out; }

struct builtinmap_ops {
  using node = builtinmap_node;
  builtinmap c;
  static constexpr int universe = 400;
  static bool less(int a, int b) { return skey_less(a, b); }
  node* root() { return c.root; }
  node* insert(int k) {
    node* old = find(k);
    builtin& row = c.at(skey(k));
    if (!old) {
      EXPECT_EQ(row.arity, 0);
      EXPECT_EQ(row.fn, nullptr);
      row = builtin{static_cast<uint8_t>(k % 8), fake_handler};
    }
    return find(k);
  }
  node* find(int k) { return c.find(skey(k)); }
  void erase(node* n) { c.erase(n); }
  static bool holds(const node* n, int k) {
    return text_of(n->key) == string_keys()[size_t(k)] && n->val.arity == k % 8 && n->val.fn == fake_handler;
  }
  void destroy() { c.clear(); }
};

struct ptrset_ops {
  using node = ptrset_node;
  ptrset c;
  static constexpr int universe = 400;
  static const char* addr(int k) {
    static char slots[universe];
    return &slots[k];
  }
  static bool less(int a, int b) { return a < b; }
  node* root() { return c.root; }
  node* insert(int k) { return c.insert(addr(k)); }
  node* find(int k) { return c.find(addr(k)); }
  void erase(node*) {}  // the pointer set never erases
  static bool holds(const node* n, int k) { return n->key == addr(k); }
  void destroy() { c.clear(); }
  static constexpr bool erases = false;
};

template <class Ops>
constexpr bool ops_erase() {
  if constexpr (requires { Ops::erases; }) return Ops::erases;
  else return true;
}

// Random inserts and erases against a std::set of key numbers; every node's
// address is recorded when it is made and must not change while it lives.
template <class Ops>
void run_unique(uint32_t seed) {
  Ops ops;
  std::mt19937 rng(seed);
  std::set<int, bool (*)(int, int)> model(Ops::less);
  std::map<int, typename Ops::node*> nodes;
  auto full_check = [&] {
    black_height(ops.root(), static_cast<typename Ops::node*>(nullptr));
    auto walk = in_order(ops.root());
    ASSERT_EQ(walk.size(), model.size());
    size_t i = 0;
    for (int k : model) {
      EXPECT_EQ(walk[i], nodes[k]);
      EXPECT_TRUE(Ops::holds(walk[i], k));
      ++i;
    }
  };
  const int steps = 20000;
  for (int step = 0; step < steps; ++step) {
    int k = static_cast<int>(rng() % Ops::universe);
    // Grow during the first half, shrink to empty during the second.
    bool grow = step < steps / 2 ? rng() % 4 != 0 : rng() % 4 == 0;
    if (grow || !ops_erase<Ops>()) {
      auto* n = ops.insert(k);
      if (model.count(k)) {
        EXPECT_EQ(n, nodes[k]);
      } else {
        model.insert(k);
        nodes[k] = n;
      }
    } else {
      auto* n = ops.find(k);
      if (!model.count(k)) {
        EXPECT_EQ(n, nullptr);
        continue;
      }
      EXPECT_EQ(n, nodes[k]);
      ops.erase(n);
      model.erase(k);
      nodes.erase(k);
    }
    if (step % 97 == 0) full_check();
  }
  full_check();
  ops.destroy();
  EXPECT_EQ(ops.root(), nullptr);
}

TEST(Tree, StrsetMatchesReferenceModel) { run_unique<strset_ops>(1); }
TEST(Tree, StrmapMatchesReferenceModel) { run_unique<strmap_ops>(2); }
TEST(Tree, CellmapMatchesReferenceModel) { run_unique<cellmap_ops>(3); }
TEST(Tree, BuiltinmapMatchesReferenceModel) { run_unique<builtinmap_ops>(4); }
TEST(Tree, PtrsetMatchesReferenceModel) { run_unique<ptrset_ops>(6); }

// ---- multiset and multimap -------------------------------------------------------

// Entries carry an insertion number; among equal keys the walk must give them
// in insertion order.
struct multi_entry {
  int key;
  int seq;
  void* node;
};

struct numbag_ops {
  using node = numbag_node;
  numbag c;
  node* root() { return c.root; }
  node* insert(int k, int) { return c.insert_multi(k - 20); }  // negative numbers too
  void erase(node* n) { c.erase(n); }
  static bool holds(const node* n, const multi_entry& e) { return n->key == e.key - 20; }
  void destroy() { c.clear(); }
};

struct strmulti_ops {
  using node = strmap_node;
  strmulti c;
  node* root() { return c.root; }
  node* insert(int k, int seq) { return c.insert_multi(skey(k), str_from_view(std::to_string(seq))); }
  // The multimap erases through ranges only: the range of one node.
  void erase(node* n) { c.erase_range(n, tree_succ(n)); }
  static bool holds(const node* n, const multi_entry& e) {
    return text_of(n->key) == string_keys()[size_t(e.key)] && text_of(n->val) == std::to_string(e.seq);
  }
  void destroy() { c.clear(); }
};

template <class Ops, class Less>
void run_multi(uint32_t seed, Less less, int universe) {
  Ops ops;
  std::mt19937 rng(seed);
  std::vector<multi_entry> model;
  auto full_check = [&] {
    black_height(ops.root(), static_cast<typename Ops::node*>(nullptr));
    std::vector<multi_entry> sorted = model;
    std::stable_sort(sorted.begin(), sorted.end(),
                     [&](const multi_entry& a, const multi_entry& b) { return less(a.key, b.key); });
    auto walk = in_order(ops.root());
    ASSERT_EQ(walk.size(), sorted.size());
    for (size_t i = 0; i < walk.size(); ++i) {
      EXPECT_EQ(static_cast<void*>(walk[i]), sorted[i].node);
      EXPECT_TRUE(Ops::holds(walk[i], sorted[i]));
    }
  };
  const int steps = 20000;
  for (int step = 0; step < steps; ++step) {
    bool grow = step < steps / 2 ? rng() % 4 != 0 : rng() % 4 == 0;
    if (grow || model.empty()) {
      int k = static_cast<int>(rng() % static_cast<uint32_t>(universe));
      model.push_back({k, step, ops.insert(k, step)});
    } else {
      size_t i = rng() % model.size();
      ops.erase(static_cast<typename Ops::node*>(model[i].node));
      model.erase(model.begin() + static_cast<std::ptrdiff_t>(i));
    }
    if (step % 97 == 0) full_check();
  }
  full_check();
  ops.destroy();
  EXPECT_EQ(ops.root(), nullptr);
}

TEST(Tree, NumbagMatchesReferenceModel) {
  run_multi<numbag_ops>(11, [](int a, int b) { return a < b; }, 40);
}
TEST(Tree, StrmultiMatchesReferenceModel) { run_multi<strmulti_ops>(12, skey_less, 40); }

// The equal range of every key of a multimap, checked against the model
// while whole ranges are erased.
TEST(Tree, StrmultiLowerUpperBoundEqualRuns) {
  strmulti m;
  std::multimap<std::string, int> model;
  std::mt19937 rng(13);
  for (int i = 0; i < 3000; ++i) {
    int k = static_cast<int>(rng() % 60);
    m.insert_multi(skey(k), str());
    model.insert({string_keys()[size_t(k)], i});
  }
  for (int round = 0; round < 60; ++round) {
    for (int k = 0; k < 80; ++k) {
      const std::string& key = string_keys()[size_t(k)];
      strmap_node* lo = m.lower(skey(k));
      strmap_node* hi = m.upper(skey(k));
      auto mlo = model.lower_bound(key), mhi = model.upper_bound(key);
      EXPECT_EQ(lo == nullptr, mlo == model.end());
      EXPECT_EQ(hi == nullptr, mhi == model.end());
      if (lo) {
        EXPECT_EQ(text_of(lo->key), mlo->first);
      }
      if (hi) {
        EXPECT_EQ(text_of(hi->key), mhi->first);
      }
      int64_t run = 0;
      for (strmap_node* it = lo; it != hi; it = tree_succ(it)) ++run;
      EXPECT_EQ(run, static_cast<int64_t>(model.count(key)));
    }
    int k = static_cast<int>(rng() % 60);
    m.erase_range(m.lower(skey(k)), m.upper(skey(k)));
    model.erase(string_keys()[size_t(k)]);
    black_height(m.root, static_cast<strmap_node*>(nullptr));
  }
  m.clear();
}

// ---- shapes and colours ------------------------------------------------------------

std::string shape(const numbag_node* n) {
  if (!n) return "";
  return "(" + shape(n->left) + std::to_string(n->key) + (n->red ? "r" : "b") + shape(n->right) + ")";
}

TEST(Tree, InsertionShapesOfOneToSix) {
  const char* const expected[] = {
      "(1b)",
      "(1b(2r))",
      "((1r)2b(3r))",
      "((1b)2r(3b(4r)))",          // the root is left red
      "((1b)2r((3r)4b(5r)))",      // rotation at 3; the root stays red
      "((1b)2b((3b)4r(5b(6r))))",  // recolouring reaches the red root
  };
  numbag b;
  for (int i = 1; i <= 6; ++i) {
    b.insert_multi(i);
    EXPECT_EQ(shape(b.root), expected[i - 1]) << "after " << i;
  }
  b.clear();
}

// Erasure repairs: a red leaf, a red sibling, a red near nephew, a red far
// nephew, a red parent, and a climb that reaches the root.
TEST(Tree, ErasureShapes) {
  struct row {
    int inserted;
    std::vector<int> erased;
    std::vector<const char*> shapes;
  } rows[] = {
      {6, {6, 1, 4, 2}, {"((1b)2b((3b)4r(5b)))", "((2b(3r))4b(5b))", "((2b)3b(5b))", "(3b(5r))"}},
      {4, {4, 3}, {"((1b)2r(3b))", "((1r)2b)"}},
      {4, {1}, {"((2b)3r(4b))"}},
  };
  for (const auto& r : rows) {
    numbag b;
    std::vector<numbag_node*> nodes{nullptr};
    for (int i = 1; i <= r.inserted; ++i) nodes.push_back(b.insert_multi(i));
    for (size_t j = 0; j < r.erased.size(); ++j) {
      b.erase(nodes[size_t(r.erased[j])]);
      EXPECT_EQ(shape(b.root), r.shapes[j]) << "after erasing " << r.erased[j];
    }
    for (numbag_node* n : in_order(b.root)) EXPECT_EQ(n, nodes[size_t(n->key)]);
    b.clear();
  }
}

TEST(Tree, ErasingTheOnlyNodeOrTheRootOfTwo) {
  numbag b;
  numbag_node* n = b.insert_multi(1);
  b.erase(n);
  EXPECT_EQ(b.root, nullptr);
  n = b.insert_multi(1);
  b.insert_multi(2);
  b.erase(n);
  EXPECT_EQ(shape(b.root), "(2b)");
  b.clear();
}

TEST(Tree, NumbagKeepsEqualNumbersInInsertionOrder) {
  numbag b;
  numbag_node* five_a = b.insert_multi(5);
  numbag_node* three = b.insert_multi(3);
  numbag_node* five_b = b.insert_multi(5);
  EXPECT_EQ(in_order(b.root), (std::vector<numbag_node*>{three, five_a, five_b}));
  b.erase(b.begin());
  EXPECT_EQ(in_order(b.root), (std::vector<numbag_node*>{five_a, five_b}));
  b.clear();
}

// Erasing nodes with two children exchanges node positions; every other
// node keeps its payload, including when the successor is the right child.
TEST(Tree, ErasingInnerNodesKeepsOtherNodesIntact) {
  numbag b;
  std::vector<numbag_node*> nodes;
  for (int i = 0; i < 64; ++i) nodes.push_back(b.insert_multi(i));
  int inner = 0;
  for (int victim : {31, 15, 47, 0, 63, 32, 33, 16, 14, 48}) {
    numbag_node* n = nodes[size_t(victim)];
    if (n->left && n->right) ++inner;
    b.erase(n);
    nodes[size_t(victim)] = nullptr;
    black_height(b.root, static_cast<numbag_node*>(nullptr));
    std::vector<numbag_node*> expected;
    for (int i = 0; i < 64; ++i)
      if (nodes[size_t(i)]) {
        EXPECT_EQ(nodes[size_t(i)]->key, i);
        expected.push_back(nodes[size_t(i)]);
      }
    EXPECT_EQ(in_order(b.root), expected);
  }
  EXPECT_GE(inner, 5);
  b.clear();
}

TEST(Tree, SwapNodesHandlesNeighboursAndStrangers) {
  numbag b;
  for (int i = 1; i <= 7; ++i) b.insert_multi(i);
  numbag_node* root = b.root;
  numbag_node* child = root->right;
  tree_swap_nodes(root, child);  // parent and child
  EXPECT_EQ(child->parent, nullptr);
  EXPECT_EQ(root->parent, child);
  EXPECT_EQ(child->right, root);
  tree_swap_nodes(root, child);
  EXPECT_EQ(b.root, root);
  numbag_node* a = tree_leftmost(root);
  numbag_node* z = root;
  while (z->right) z = z->right;
  ASSERT_NE(a->parent, z->parent);
  numbag_node* ap = a->parent;
  tree_swap_nodes(a, z);  // far apart
  EXPECT_EQ(ap->left, z);
  EXPECT_EQ(z->parent, ap);
  tree_swap_nodes(a, z);
  tree_swap_nodes(a, a);
  std::vector<int64_t> keys;
  for (numbag_node* n : in_order(b.root)) keys.push_back(n->key);
  EXPECT_EQ(keys, (std::vector<int64_t>{1, 2, 3, 4, 5, 6, 7}));
  black_height(b.root, static_cast<numbag_node*>(nullptr));
  b.clear();
}

TEST(Tree, EraseRangeFromBeginToEndEmpties) {
  strset s;
  for (int k = 0; k < 100; ++k) s.insert(skey(k));
  s.erase_range(s.begin(), nullptr);
  EXPECT_EQ(s.root, nullptr);
  s.erase_range(nullptr, nullptr);  // an empty range does nothing
}

// ---- instance specifics ------------------------------------------------------------

TEST(Tree, CellmapAtInsertsLeafEightOnceAndCloneIsIndependent) {
  cellmap m;
  value& slot = m.at(str_from_text("name"));
  EXPECT_TRUE(leaf_is(slot, "8"));
  value& again = m.at(str_from_text("name"));  // another block, same bytes
  EXPECT_EQ(&slot, &again);
  EXPECT_EQ(in_order(m.root).size(), 1u);

  value shared = leaf_from_cstr("body");
  m.at(str_from_text("a")) = shared;
  m.at(str_from_text("b")) = leaf_from_cstr("other");
  cellmap copy = m.clone();
  EXPECT_EQ(cell_count(shared.c), 3u);  // handle, map, clone
  cellmap_node* key_a = m.find(str_from_text("a"));
  EXPECT_EQ(key_a->key.b->refcount, 2u);  // keys are shared with the clone
  m.erase(key_a);
  EXPECT_EQ(m.find(str_from_text("a")), nullptr);
  cellmap_node* in_copy = copy.find(str_from_text("a"));
  ASSERT_NE(in_copy, nullptr);
  EXPECT_EQ(in_copy->val.c, shared.c);
  EXPECT_EQ(cell_count(shared.c), 2u);
  EXPECT_EQ(copy.find(str_from_text("b"))->val.c, m.find(str_from_text("b"))->val.c);
  m.clear();
  copy.clear();
  EXPECT_EQ(cell_count(shared.c), 1u);
}

// Same shape, colours and payload blocks.
template <class N>
bool same_shape(const N* a, const N* b) {
  if (!a || !b) return a == b;
  return a->red == b->red && a->key.b == b->key.b && same_shape(a->left, b->left) && same_shape(a->right, b->right);
}

TEST(Tree, ClonesKeepShapeAndColours) {
  strset s;
  cellmap m;
  for (int k = 0; k < 200; k += 3) {
    s.insert(skey(k));
    m.at(skey(k)) = leaf_from_cstr("x");
  }
  strset sc = s.clone();
  cellmap mc = m.clone();
  EXPECT_TRUE(same_shape(s.root, sc.root));
  EXPECT_TRUE(same_shape(m.root, mc.root));
  EXPECT_EQ(sc.root->parent, nullptr);
  black_height(sc.root, static_cast<strset_node*>(nullptr));
  s.erase(s.begin());
  EXPECT_EQ(in_order(sc.root).size(), in_order(s.root).size() + 1);
  for (auto* set : {&s, &sc}) (*set).clear();
  for (auto* map : {&m, &mc}) (*map).clear();
  strset empty;
  EXPECT_EQ(empty.clone().root, nullptr);
}

TEST(Tree, LowerAndUpperOfAThriceKey) {
  strmulti m;
  for (const char* k : {"a", "b", "b", "c", "b", "d"}) m.insert_multi(str_from_text(k), str_from_text(k));
  strmap_node* lo = m.lower(str_from_text("b"));
  strmap_node* hi = m.upper(str_from_text("b"));
  int n = 0;
  for (strmap_node* it = lo; it != hi; it = tree_succ(it), ++n) EXPECT_TRUE(str_is(it->key, "b"));
  EXPECT_EQ(n, 3);
  EXPECT_TRUE(str_is(hi->key, "c"));
  EXPECT_EQ(m.lower(str_from_text("e")), nullptr);
  EXPECT_EQ(m.upper(str_from_text("e")), nullptr);
  EXPECT_EQ(m.upper(str_from_text("d")), nullptr);
  EXPECT_TRUE(str_is(m.lower(str_from_text("bb"))->key, "c"));
  EXPECT_TRUE(str_is(m.lower(str()) ->key, "a"));
  strmulti empty;
  EXPECT_EQ(empty.lower(str_from_text("a")), nullptr);
  m.clear();
}

TEST(Tree, StrmultiKeepsInsertionOrderAmongEqualKeys) {
  strmulti m;
  m.insert_multi(str_from_text("a"), str_from_text("1"));
  m.insert_multi(str_from_text("a"), str_from_text("2"));
  m.insert_multi(str_from_text("b"), str_from_text("3"));
  strmap_node* it = m.lower(str_from_text("a"));
  strmap_node* end = m.upper(str_from_text("a"));
  EXPECT_TRUE(str_is(tree_next(it)->val, "1"));
  EXPECT_TRUE(str_is(tree_next(it)->val, "2"));
  EXPECT_EQ(it, end);
  EXPECT_EQ(m.upper(str_from_text("b")), nullptr);
  m.clear();
}

TEST(Tree, CellmapIteratorsWalkInKeyOrder) {
  cellmap m;
  EXPECT_EQ(m.begin(), nullptr);
  for (const char* k : {"beta", "", "alpha"}) m.at(str_from_text(k)) = leaf_from_cstr(k[0] ? k : "none");
  std::string seen;
  for (cellmap_node* it = m.begin(); it;) {
    cellmap_node* n = it;
    EXPECT_EQ(tree_next(it), n);
    seen += "<" + text_of(n->key) + ">";
  }
  EXPECT_EQ(seen, "<><alpha><beta>");
  // Erasing a range in the middle.
  cellmap_node* first = m.find(str_from_text("alpha"));
  m.erase_range(m.begin(), first);
  EXPECT_EQ(m.begin(), first);
  m.clear();
}

TEST(Tree, DropsAndReleasesFreeWhatTheyHold) {
  value v = leaf_from_cstr("kept");
  {
    cellmap m;
    m.at(str_from_text("x")) = v;
    EXPECT_EQ(cell_count(v.c), 2u);
  }  // the map frees itself
  EXPECT_EQ(cell_count(v.c), 1u);

  cellmap m;
  m.at(str_from_text("x")) = v;
  m.at(str_from_text("y")) = v;
  tree_node_drop<cellmap_traits>(m.root);
  EXPECT_EQ(m.root, nullptr);
  EXPECT_EQ(cell_count(v.c), 1u);
  tree_node_drop<cellmap_traits>(m.root);  // null: nothing

  strset s;
  s.insert(str_from_text("a"));
  tree_node_drop<strset_traits>(s.root);
  EXPECT_EQ(s.root, nullptr);

  numbag b;
  b.insert_multi(1);
  b.insert_multi(1);
  tree_node_drop<numbag_traits>(b.root);
  EXPECT_EQ(b.root, nullptr);
}

TEST(Tree, BuiltinmapUnlinkLeavesTheRestLinked) {
  builtinmap m;
  for (int k = 0; k < 50; ++k) m.at(skey(k)).arity = 1;
  while (m.root) {
    builtinmap_node* n = m.root;
    builtinmap_node* survivor = n->left ? n->left : n->right;
    tree_unlink<builtinmap_traits>(n);
    m.root = survivor ? tree_root_of(survivor) : nullptr;
    black_height(m.root, static_cast<builtinmap_node*>(nullptr));
  }
  EXPECT_EQ(m.find(skey(0)), nullptr);
  m.clear();
}

using TreeDeathTest = ::testing::Test;

TEST_F(TreeDeathTest, EndIteratorsAndRunawayRangesFail) {
  strset s;
  s.insert(str_from_text("a"));
  strset_node* end = nullptr;
  EXPECT_DEATH(tree_next(end), "ASSERTION FAILED:s:[0-9]+");
  cellmap_node* cend = nullptr;
  EXPECT_DEATH(tree_next(cend), "ASSERTION FAILED:s:[0-9]+");
  // A range whose last node comes before its first runs off the end.
  s.insert(str_from_text("b"));
  strset_node* a = s.find(str_from_text("a"));
  strset_node* b = s.find(str_from_text("b"));
  EXPECT_DEATH(s.erase_range(b, a), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(tree_is_right(s.root), "ASSERTION FAILED:s:[0-9]+");
  EXPECT_DEATH(tree_rotate(b->left ? b : a, a->right == b ? 1 : 0), "ASSERTION FAILED:s:[0-9]+");
  s.clear();
}

}  // namespace
