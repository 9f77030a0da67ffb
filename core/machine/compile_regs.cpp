// Coalescing moves and giving each value a register
// (core/machine/compile_regs.h).
#include "core/machine/compile_regs.h"

#include <algorithm>
#include <cstdint>

namespace vm_ir {

namespace {

// A set of registers as a word array that grows as registers are added.
struct held {
  std::vector<uint64_t> w;
  bool has(int r) const {
    size_t k = static_cast<size_t>(r) >> 6;
    return k < w.size() && ((w[k] >> (r & 63)) & 1);
  }
  void set(int r) {
    size_t k = static_cast<size_t>(r) >> 6;
    if (k >= w.size()) w.resize(k + 1, 0);
    w[k] |= uint64_t(1) << (r & 63);
  }
  void reset(int r) {
    size_t k = static_cast<size_t>(r) >> 6;
    if (k < w.size()) w[k] &= ~(uint64_t(1) << (r & 63));
  }
  bool same(const held& o) const {
    size_t n = std::max(w.size(), o.w.size());
    for (size_t k = 0; k < n; ++k)
      if ((k < w.size() ? w[k] : 0) != (k < o.w.size() ? o.w[k] : 0)) return false;
    return true;
  }
};

// Working space kept from one function to the next (see allocator).
struct space {
  std::vector<int> adj_at, adj, fill, parent, next, last, degree, param, color, stamp;
  std::vector<held> at_entry;
  held busy, there;
  std::vector<char> known;
};

struct allocator {
  std::vector<ins>& code;
  std::vector<tmpl_ref>& tmpls;
  int nregs, nparams;
  const flow& f;
  space& s;

  // The clashes of every value, both ways (compressed rows).
  std::vector<int>&adj_at = s.adj_at, &adj = s.adj;
  // Classes: a union-find forest; each root lists its values (a chain
  // through next), the clashes they have in all, and its parameter (or -1);
  // and the register of each class, -1 until it has one.
  std::vector<int>&parent = s.parent, &next = s.next, &last = s.last, &degree = s.degree, &param = s.param,
  &color = s.color;

  void build_clashes() {
    size_t nv = static_cast<size_t>(nregs);
    adj_at.assign(nv + 1, 0);
    for (auto [a, b] : f.clashes) {
      ++adj_at[static_cast<size_t>(a) + 1];
      ++adj_at[static_cast<size_t>(b) + 1];
    }
    for (size_t v = 0; v < nv; ++v) adj_at[v + 1] += adj_at[v];
    adj.assign(static_cast<size_t>(adj_at[nv]), 0);
    std::vector<int>& fill = s.fill;
    fill.assign(adj_at.begin(), adj_at.end() - 1);
    for (auto [a, b] : f.clashes) {
      adj[static_cast<size_t>(fill[static_cast<size_t>(a)]++)] = b;
      adj[static_cast<size_t>(fill[static_cast<size_t>(b)]++)] = a;
    }
  }

  int find(int v) {
    int r = v;
    while (parent[static_cast<size_t>(r)] != r) r = parent[static_cast<size_t>(r)];
    while (parent[static_cast<size_t>(v)] != r) {
      int up = parent[static_cast<size_t>(v)];
      parent[static_cast<size_t>(v)] = r;
      v = up;
    }
    return r;
  }

  // Whether a value of class a clashes with one of class b (roots), looked
  // for from the class with fewer clashes.
  bool classes_clash(int a, int b) {
    if (degree[static_cast<size_t>(a)] > degree[static_cast<size_t>(b)]) std::swap(a, b);
    for (int m = a; m >= 0; m = next[static_cast<size_t>(m)])
      for (int k = adj_at[static_cast<size_t>(m)]; k < adj_at[static_cast<size_t>(m) + 1]; ++k)
        if (find(adj[static_cast<size_t>(k)]) == b) return true;
    return false;
  }

  void unite(int a, int b) {
    if (degree[static_cast<size_t>(a)] < degree[static_cast<size_t>(b)]) std::swap(a, b);
    parent[static_cast<size_t>(b)] = a;
    next[static_cast<size_t>(last[static_cast<size_t>(a)])] = b;
    last[static_cast<size_t>(a)] = last[static_cast<size_t>(b)];
    degree[static_cast<size_t>(a)] += degree[static_cast<size_t>(b)];
    if (param[static_cast<size_t>(a)] < 0) param[static_cast<size_t>(a)] = param[static_cast<size_t>(b)];
  }

  // A move that takes its operand over puts both values in one class when
  // they do not clash (and not two parameters in one).
  void coalesce() {
    size_t nv = static_cast<size_t>(nregs);
    parent.resize(nv);
    next.assign(nv, -1);
    last.resize(nv);
    degree.resize(nv);
    param.assign(nv, -1);
    for (size_t v = 0; v < nv; ++v) {
      parent[v] = last[v] = static_cast<int>(v);
      degree[v] = adj_at[v + 1] - adj_at[v];
    }
    for (int p = 0; p < nparams; ++p) param[static_cast<size_t>(p)] = p;
    for (int at = 0; at < f.n; ++at) {
      const ins& i = code[static_cast<size_t>(at)];
      if (!f.reached[static_cast<size_t>(at)] || i.op != op_move || i.xs.size() != 1) continue;
      const operand& o = i.xs[0];
      if (o.kind != operand::reg || !o.move || o.idx == i.d) continue;
      int a = find(i.d), b = find(o.idx);
      if (a == b || (param[static_cast<size_t>(a)] >= 0 && param[static_cast<size_t>(b)] >= 0)) continue;
      if (!classes_clash(a, b)) unite(a, b);
    }
  }

  // The registers that the clashes of class c hold are stamped.
  std::vector<int>& stamp = s.stamp;
  int stamps = 0;
  int choose(int c, const held& busy, int other) {
    ++stamps;
    for (int m = c; m >= 0; m = next[static_cast<size_t>(m)])
      for (int k = adj_at[static_cast<size_t>(m)]; k < adj_at[static_cast<size_t>(m) + 1]; ++k) {
        int r = color[static_cast<size_t>(find(adj[static_cast<size_t>(k)]))];
        if (r >= 0) stamp[static_cast<size_t>(r)] = stamps;
      }
    if (other >= 0) stamp[static_cast<size_t>(other)] = stamps;
    // Each register below the one chosen is held by a value or class of its
    // own: the stamps cover as many as there are values.
    int r = nparams;
    while (static_cast<size_t>(r) < stamp.size() && (busy.has(r) || stamp[static_cast<size_t>(r)] == stamps)) ++r;
    return static_cast<size_t>(r) < stamp.size() ? r : vm_reg_mask + 1;
  }

  bool assign(std::vector<int>* slot, int* nslots) {
    size_t nv = static_cast<size_t>(nregs);
    color.assign(nv, -1);
    stamp.assign(std::min(static_cast<size_t>(vm_reg_mask) + 2, 2 * nv + 2), 0);
    for (int p = 0; p < nparams; ++p) color[static_cast<size_t>(find(p))] = p;
    // The registers held on entry to each instruction, set by the first
    // edge that reaches it (every other must agree).
    std::vector<held>& at_entry = s.at_entry;
    at_entry.resize(static_cast<size_t>(f.n));
    for (held& h : at_entry) h.w.clear();
    std::vector<char>& known = s.known;
    known.assign(static_cast<size_t>(f.n), 0);
    held& start = at_entry[0];
    for (int p = 0; p < nparams; ++p) start.set(p);
    for (int p : f.entry_drops) start.reset(p);
    known[0] = 1;
    int top = nparams;
    for (int at : f.order) {
      ins& i = code[static_cast<size_t>(at)];
      held& busy = s.busy;
      busy.w.swap(at_entry[static_cast<size_t>(at)].w);
      // What the instruction takes over is no longer held when it writes.
      if (consumes(i.op))
        each_use(i, tmpls, [&](int r, bool& mv) {
          if (mv) busy.reset(color[static_cast<size_t>(find(r))]);
        });
      int d[2] = {i.op == op_force ? -1 : i.d, i.op == op_force ? -1 : i.d2};
      int dr[2] = {-1, -1};
      for (int k = 0; k < 2; ++k) {
        if (d[k] < 0) continue;
        int c = find(d[k]);
        int& r = color[static_cast<size_t>(c)];
        if (r < 0) {
          r = choose(c, busy, dr[0]);
          if (r > vm_reg_mask) return false;
          if (r + 1 > top) top = r + 1;
        } else if (busy.has(r) || r == dr[0]) {
          return false;
        }
        dr[k] = r;
      }
      int e_end = f.first[static_cast<size_t>(at)] + f.count[static_cast<size_t>(at)];
      for (int e = f.first[static_cast<size_t>(at)]; e < e_end; ++e) {
        int t = f.succ[static_cast<size_t>(e)];
        held& there = s.there;
        if (e + 1 == e_end) there.w.swap(busy.w);
        else there.w.assign(busy.w.begin(), busy.w.end());
        if (f.writes[static_cast<size_t>(e)])
          for (int r : dr)
            if (r >= 0) there.set(r);
        for (int k = f.drop_at[static_cast<size_t>(e)]; k < f.drop_at[static_cast<size_t>(e) + 1]; ++k)
          there.reset(color[static_cast<size_t>(find(f.drops[static_cast<size_t>(k)]))]);
        if (!known[static_cast<size_t>(t)]) {
          known[static_cast<size_t>(t)] = 1;
          at_entry[static_cast<size_t>(t)].w.swap(there.w);
        } else if (!there.same(at_entry[static_cast<size_t>(t)])) {
          return false;
        }
      }
    }
    slot->assign(nv, -1);
    for (size_t v = 0; v < nv; ++v)
      if (f.appears[v] || static_cast<int>(v) < nparams) (*slot)[v] = color[static_cast<size_t>(find(static_cast<int>(v)))];
    *nslots = top;
    return true;
  }
};

}  // namespace

bool assign_registers(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, int nparams, const flow& f,
                      std::vector<int>* slot, int* nslots) {
  static thread_local space kept;
  allocator a{code, tmpls, nregs, nparams, f, kept};
  a.build_clashes();
  a.coalesce();
  bool ok = a.assign(slot, nslots);
  // The space of a large function is let go.
  if (f.n > space_kept_limit) kept = space{};
  return ok;
}

}  // namespace vm_ir
