// The flow of a function's intermediate code: order, liveness, last uses,
// drops and clashes (core/machine/compile_flow.h).
#include "core/machine/compile_flow.h"

#include <algorithm>

namespace vm_ir {

namespace {

// The distinct ways on from instruction i at position at: targets in s and
// whether i writes its values on the way in w (up to five).
int successors(const ins& i, int at, int* s, char* w) {
  if (is_terminal(i.op)) return 0;
  w[0] = 1;
  if (i.op == op_jump) {
    s[0] = i.tg[0];
    return 1;
  }
  if (!is_branch(i.op)) {
    s[0] = at + 1;
    return 1;
  }
  int m = 0;
  for (int k = 0; k < target_slots(i); ++k) {
    int x = target_of(i, k);
    char wx = writes_on(i, k);
    bool seen = false;
    for (int q = 0; q < m; ++q) seen |= s[q] == x && w[q] == wx;
    if (!seen) {
      s[m] = x;
      w[m++] = wx;
    }
  }
  return m;
}

// Builds and moves that change nothing but their own value.
bool removable(vm_opcode op) { return op == op_build || op == op_keep || op == op_move || op == op_fresh; }

// A depth-first walk from instruction 0 with a stack of its own: the
// reachable instructions in postorder (each after all its successors) and
// their successors.  False on a target out of range or a cycle.
bool walk(const std::vector<ins>& code, flow* f) {
  std::vector<int>* post = &f->work.post;
  post->clear();
  int n = f->n;
  f->first.assign(static_cast<size_t>(n), 0);
  f->count.assign(static_cast<size_t>(n), 0);
  f->reached.assign(static_cast<size_t>(n), 0);
  // 1 while on the walk's path, 2 once done.
  std::vector<char>& state = f->reached;
  std::vector<std::pair<int, int>>& stack = f->work.stack;  // instruction, next successor
  stack.clear();
  auto visit = [&](int at) {
    int s[5];
    char w[5];
    int m = successors(code[static_cast<size_t>(at)], at, s, w);
    f->first[static_cast<size_t>(at)] = static_cast<int>(f->succ.size());
    f->count[static_cast<size_t>(at)] = m;
    for (int q = 0; q < m; ++q) {
      if (s[q] < 0 || s[q] >= n) return false;
      f->succ.push_back(s[q]);
      f->writes.push_back(w[q]);
    }
    state[static_cast<size_t>(at)] = 1;
    stack.push_back({at, 0});
    return true;
  };
  if (!visit(0)) return false;
  while (!stack.empty()) {
    auto& [at, k] = stack.back();
    if (k < f->count[static_cast<size_t>(at)]) {
      int t = f->succ[static_cast<size_t>(f->first[static_cast<size_t>(at)] + k++)];
      if (state[static_cast<size_t>(t)] == 1) return false;  // back to the path: a cycle
      if (state[static_cast<size_t>(t)] == 0 && !visit(t)) return false;
      continue;
    }
    state[static_cast<size_t>(at)] = 2;
    post->push_back(at);
    stack.pop_back();
  }
  for (char& c : state) c = c == 2;
  return true;
}

// Sorted sets of values.
bool has(const std::vector<int>& s, int v) { return std::binary_search(s.begin(), s.end(), v); }

}  // namespace

bool flow_of(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, int nparams, flow* f) {
  int n = static_cast<int>(code.size());
  f->n = n;
  f->succ.clear();
  f->writes.clear();
  f->drops.clear();
  f->entry_drops.clear();
  f->clashes.clear();
  if (n == 0 || nparams > nregs) return false;
  flow::scratch& w = f->work;
  if (!walk(code, f)) return false;
  const std::vector<int>& post = w.post;
  f->order.assign(post.rbegin(), post.rend());
  size_t nv = static_cast<size_t>(nregs);

  // Values in range; tracked values: those defined more than once, and both
  // ends of a move from a value; and how many edges come into each
  // instruction.
  std::vector<int>& defs = w.defs;
  std::vector<int>& preds = w.preds;
  defs.assign(nv, 0);
  preds.assign(static_cast<size_t>(n), 0);
  f->tracked.assign(nv, 0);
  bool in_range = true;
  auto value_ok = [&](int v) { in_range &= v >= 0 && v < nregs; };
  for (int at : post) {
    ins& i = code[static_cast<size_t>(at)];
    for (int e = f->first[static_cast<size_t>(at)]; e < f->first[static_cast<size_t>(at)] + f->count[static_cast<size_t>(at)]; ++e)
      ++preds[static_cast<size_t>(f->succ[static_cast<size_t>(e)])];
    for (operand& o : i.xs)
      if (o.kind == operand::tmpl) in_range &= o.idx >= 0 && static_cast<size_t>(o.idx) < tmpls.size();
    if (!in_range) return false;
    each_use(i, tmpls, [&](int r, bool&) { value_ok(r); });
    if (i.d >= 0) value_ok(i.d);
    if (i.d2 >= 0) value_ok(i.d2);
    if (i.op == op_force && i.d < 0) in_range = false;
    if (!in_range) return false;
    if (i.op == op_force) continue;
    if (i.d >= 0) ++defs[static_cast<size_t>(i.d)];
    if (i.d2 >= 0) ++defs[static_cast<size_t>(i.d2)];
    if (i.op == op_move && i.d >= 0 && i.xs.size() == 1 && i.xs[0].kind == operand::reg && i.xs[0].idx != i.d)
      f->tracked[static_cast<size_t>(i.d)] = f->tracked[static_cast<size_t>(i.xs[0].idx)] = 1;
  }
  for (size_t v = 0; v < nv; ++v)
    if (defs[v] > 1) f->tracked[v] = 1;

  // The walk from the ends: each instruction after its successors, so that
  // what is live after it is known when it is reached.
  f->appears.assign(nv, 0);
  f->drop_at.assign(f->succ.size() + 1, 0);
  // Live on entry to each instruction, while a predecessor needs it.
  std::vector<std::vector<int>>& live = w.live;
  if (live.size() < static_cast<size_t>(n)) live.resize(static_cast<size_t>(n));
  for (size_t at = 0; at < static_cast<size_t>(n); ++at) live[at].clear();
  // Per value, while an instruction is worked on: 1 live after it, 2 live
  // before it, 4 live on entry to the successor in hand, 8 taken over.
  std::vector<unsigned char>& mark = w.mark;
  mark.assign(nv, 0);
  std::vector<int> &out = w.out, &in = w.in, &added = w.added, &consumed = w.consumed, &dropped = w.dropped, &uses = w.uses;
  // The sets let go, kept for reuse.
  std::vector<std::vector<int>>& spare = w.spare;
  auto release = [&](size_t t) {
    live[t].clear();
    spare.push_back(std::move(live[t]));
    live[t] = {};
  };
  std::vector<bool*>& flags = w.flags;
  std::vector<std::pair<int, int>>& span = w.span;  // per entry: its drops in the pool
  span.assign(f->succ.size(), {0, 0});
  for (int at : post) {
    ins& i = code[static_cast<size_t>(at)];
    int e0 = f->first[static_cast<size_t>(at)], ne = f->count[static_cast<size_t>(at)];
    // Live after: the union of what the successors need on entry.
    out.clear();
    if (ne == 1) {
      size_t t = static_cast<size_t>(f->succ[static_cast<size_t>(e0)]);
      if (preds[t] == 1) out.swap(live[t]);
      else out = live[t];
    } else {
      for (int e = e0; e < e0 + ne; ++e) {
        const std::vector<int>& s = live[static_cast<size_t>(f->succ[static_cast<size_t>(e)])];
        in.clear();
        std::set_union(out.begin(), out.end(), s.begin(), s.end(), std::back_inserter(in));
        out.swap(in);
      }
    }
    for (int v : out) mark[static_cast<size_t>(v)] = 1 | 2;
    // A build or move whose value nothing uses is left out (it changes no
    // value that anything holds), and with it a use of its operands.
    if (removable(i.op) && i.d >= 0 && !(mark[static_cast<size_t>(i.d)] & 1)) i = ins{op_use, -1, -1, 0, 0, {}};
    bool force = i.op == op_force;
    bool takes = consumes(i.op);
    int d[2] = {i.d, i.d2};
    // A tracked value clashes with what is live after it is defined, with
    // the operands that the instruction leaves in place, and with the other
    // value it defines.
    if (!force)
      for (int k = 0; k < 2; ++k) {
        int x = d[k];
        if (x < 0 || !f->tracked[static_cast<size_t>(x)]) continue;
        for (int v : out)
          if (v != x) f->clashes.push_back({x, v});
        if (!takes)
          each_use(i, tmpls, [&](int r, bool&) {
            if (r != x) f->clashes.push_back({x, r});
          });
        if (d[1 - k] >= 0 && d[1 - k] != x) f->clashes.push_back({x, d[1 - k]});
      }
    // Live before: what is live after, less what the instruction defines,
    // and what it uses.  A force defines the values it uses.
    added.clear();
    consumed.clear();
    auto add = [&](int r) {
      if (mark[static_cast<size_t>(r)] & 2) return false;
      if (!mark[static_cast<size_t>(r)]) added.push_back(r);
      mark[static_cast<size_t>(r)] |= 2;
      return true;
    };
    for (int x : d)
      if (x >= 0) {
        f->appears[static_cast<size_t>(x)] = 1;
        if (!force) mark[static_cast<size_t>(x)] &= static_cast<unsigned char>(~2);
        else add(x);
      }
    if (!force) {
      // Last uses: the operands walked backwards; the last use of a value
      // not live after takes it over, on instructions that take operands.
      uses.clear();
      flags.clear();
      each_use(i, tmpls, [&](int r, bool& mv) {
        uses.push_back(r);
        flags.push_back(&mv);
      });
      for (size_t u = uses.size(); u-- > 0;) {
        int r = uses[u];
        f->appears[static_cast<size_t>(r)] = 1;
        bool last = add(r) && takes;
        *flags[u] = last;
        if (last) consumed.push_back(r);
      }
    }
    // The live set before, in order: those live after that are still marked
    // live before, and the values the instruction added.
    in.clear();
    if (added.size() > 1) std::sort(added.begin(), added.end());
    {
      size_t k = 0;
      for (int v : out) {
        if (!(mark[static_cast<size_t>(v)] & 2)) continue;
        for (; k < added.size() && added[k] < v; ++k) in.push_back(added[k]);
        in.push_back(v);
      }
      in.insert(in.end(), added.begin() + static_cast<std::ptrdiff_t>(k), added.end());
    }
    for (int r : consumed) mark[static_cast<size_t>(r)] |= 8;  // taken over: not dropped
    // Drops on each edge: what is held after the instruction on its way
    // there (live before it and not taken over, or written by it) and not
    // live on entry to the target.
    for (int e = e0; e < e0 + ne; ++e) {
      size_t t = static_cast<size_t>(f->succ[static_cast<size_t>(e)]);
      const std::vector<int>& target = ne == 1 ? out : live[t];
      if (ne > 1)
        for (int v : target) mark[static_cast<size_t>(v)] |= 4;
      unsigned char there = ne == 1 ? 1 : 4;
      dropped.clear();
      for (int v : in)
        if (!(mark[static_cast<size_t>(v)] & (there | 8))) dropped.push_back(v);
      bool unwritten = false;
      if (!force)
        for (int x : d) {
          if (x < 0) continue;
          if (!f->writes[static_cast<size_t>(e)]) unwritten |= (mark[static_cast<size_t>(x)] & there) != 0;
          else if (!(mark[static_cast<size_t>(x)] & there)) dropped.push_back(x);
        }
      if (ne > 1)
        for (int v : target) mark[static_cast<size_t>(v)] &= static_cast<unsigned char>(~4);
      // A value is used where the instruction did not write it.
      if (unwritten) return false;
      if (dropped.size() > 1) {
        std::sort(dropped.begin(), dropped.end());
        dropped.erase(std::unique(dropped.begin(), dropped.end()), dropped.end());
      }
      int from = static_cast<int>(f->drops.size());
      f->drops.insert(f->drops.end(), dropped.begin(), dropped.end());
      span[static_cast<size_t>(e)] = {from, static_cast<int>(f->drops.size())};
    }
    for (int v : out) mark[static_cast<size_t>(v)] = 0;
    for (int v : added) mark[static_cast<size_t>(v)] = 0;
    for (int x : d)
      if (x >= 0) mark[static_cast<size_t>(x)] = 0;
    // The successors' sets that no other predecessor needs are let go.
    if (ne > 1)
      for (int e = e0; e < e0 + ne; ++e) {
        size_t t = static_cast<size_t>(f->succ[static_cast<size_t>(e)]);
        if (--preds[t] == 0) release(t);
      }
    else if (ne == 1 && --preds[static_cast<size_t>(f->succ[static_cast<size_t>(e0)])] == 0)
      release(static_cast<size_t>(f->succ[static_cast<size_t>(e0)]));
    if (preds[static_cast<size_t>(at)] > 0 || at == 0) {
      live[static_cast<size_t>(at)].swap(in);
      if (!spare.empty()) {
        in.swap(spare.back());
        spare.pop_back();
      }
    }
  }
  // The drop lists were written in the order of the walk: put them in the
  // order of the successor entries.
  {
    std::vector<int>& by_entry = w.dropped;
    by_entry.clear();
    for (size_t e = 0; e < span.size(); ++e) {
      f->drop_at[e] = static_cast<int>(by_entry.size());
      by_entry.insert(by_entry.end(), f->drops.begin() + span[e].first, f->drops.begin() + span[e].second);
    }
    f->drop_at[span.size()] = static_cast<int>(by_entry.size());
    f->drops.swap(by_entry);
  }
  // Nothing but a parameter may be live on entry: any other value would be
  // used where some path has not defined it.
  for (int v : live[0])
    if (v >= nparams) return false;
  for (int p = 0; p < nparams; ++p)
    if (!has(live[0], p)) f->entry_drops.push_back(p);
  return true;
}

}  // namespace vm_ir
