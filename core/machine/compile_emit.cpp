// The back end of the compiler: liveness, last uses, registers and the
// flat code (core/machine/compile_ir.h).
#include <utility>

#include "core/machine/compile_ir.h"

using namespace vm_ir;

namespace {

struct emitter {
  std::vector<ins>& code;
  std::vector<tmpl_ref>& tmpls;
  int nregs;
  vm_code* out;

  int here() const { return static_cast<int>(code.size()); }

  // ---- liveness, last uses and the flat code ----

  // The registers that instruction i uses, in operand order.
  template <class F>
  void each_use(ins& i, F f) {
    for (operand& o : i.xs) {
      if (o.kind == operand::reg) f(o.idx, o.move);
      else if (o.kind == operand::tmpl)
        for (tmpl_use& u : tmpls[o.idx].uses) f(u.reg, u.move);
    }
  }

  int successors(const ins& i, int at, int* s) {  // s holds up to five
    if (is_terminal(i.op)) return 0;
    if (i.op == op_jump) {
      s[0] = i.tg[0];
      return 1;
    }
    if (!is_branch(i.op)) {
      s[0] = at + 1;
      return 1;
    }
    int m = 0;
    int last = i.op == op_select ? 4 : (i.op == op_ifiso || i.op == op_iffold || i.op == op_numpair ? 1 : 2);
    for (int t = 0; t <= last; ++t) {
      int x = i.tg[t] >= 0 ? i.tg[t] : i.tg[last];
      bool seen = false;
      for (int q = 0; q < m; ++q) seen |= s[q] == x;
      if (!seen) s[m++] = x;
    }
    return m;
  }

  // The values live after instruction at: those live on entry to its
  // successors, which must come after it (false if one does not).
  bool live_after(int at, const std::vector<regset>& live_in, regset* cur) {
    int s[5];
    int m = successors(code[at], at, s);
    for (int q = 0; q < m; ++q) {
      if (s[q] <= at || s[q] > here()) return false;
      cur->add(live_in[s[q]]);
    }
    return true;
  }

  // Values live on entry to each instruction (nothing else is worked out).
  bool live_values(std::vector<regset>& live_in) {
    int n = here();
    live_in.assign(static_cast<size_t>(n) + 1, regset{});
    for (int at = n - 1; at >= 0; --at) {
      ins& i = code[at];
      regset cur;
      if (!live_after(at, live_in, &cur)) return false;
      if (i.d >= 0) cur.reset(i.d);
      if (i.d2 >= 0) cur.reset(i.d2);
      if (i.op == op_force) {
        cur.set(i.d);
        if (i.d2 >= 0) cur.set(i.d2);
      }
      each_use(i, [&](int r, bool&) { cur.set(r); });
      live_in[at] = cur;
    }
    return true;
  }

  // A build or move whose value nothing uses is left out (it changes no
  // value that anything holds), and so are those that only it used.
  bool drop_dead_values() {
    std::vector<regset> live_in;
    for (bool changed = true; changed;) {
      if (!live_values(live_in)) return false;
      changed = false;
      for (int at = 0; at < here(); ++at) {
        ins& i = code[at];
        if ((i.op != op_build && i.op != op_keep && i.op != op_move && i.op != op_fresh) || live_in[at + 1].has(i.d)) continue;
        i = ins{op_use, -1, -1, 0, 0, {}};
        changed = true;
      }
    }
    return true;
  }

  // A keep whose value something other than parts or use reads must make
  // its cell whatever the operands are.
  void mark_kept_values() {
    std::vector<char> read(static_cast<size_t>(nregs), 0);
    for (ins& i : code) {
      if (i.op == op_use) continue;
      if (i.op == op_parts || i.op == op_part) {
        // The cell is read as parts; the other operands as what keep left.
        for (size_t q = 1; q < i.xs.size(); ++q)
          if (i.xs[q].kind == operand::reg) read[static_cast<size_t>(i.xs[q].idx)] = 1;
        continue;
      }
      each_use(i, [&](int r, bool&) { read[static_cast<size_t>(r)] = 1; });
      if (i.op == op_force) {
        read[static_cast<size_t>(i.d)] = 1;
        if (i.d2 >= 0) read[static_cast<size_t>(i.d2)] = 1;
      }
    }
    for (ins& i : code)
      if (i.op == op_keep) i.a = read[static_cast<size_t>(i.d)];
  }

  bool finish_code() {
    if (!drop_dead_values()) return false;
    mark_kept_values();
    int n = here();
    std::vector<regset> live_in(static_cast<size_t>(n) + 1);
    std::vector<regset> consumed(static_cast<size_t>(n));
    std::vector<regset> clash(static_cast<size_t>(nregs));
    for (int at = n - 1; at >= 0; --at) {
      ins& i = code[at];
      regset cur;
      if (!live_after(at, live_in, &cur)) return false;
      // What an instruction defines may not share a register with anything
      // live after it.
      for (int x : {i.d, i.d2}) {
        if (x < 0) continue;
        for (int r = 0; r < nregs; ++r)
          if (r != x && cur.has(r)) {
            clash[x].set(r);
            clash[r].set(x);
          }
      }
      // An instruction that leaves its operands in place (keep) has them
      // dropped after it, where their last use is: its value must not
      // share a register with them.
      if (i.d >= 0 && !consumes(i.op) && i.op != op_force)
        each_use(i, [&](int r, bool&) {
          if (r == i.d) return;
          clash[static_cast<size_t>(i.d)].set(r);
          clash[static_cast<size_t>(r)].set(i.d);
        });
      if (i.d >= 0) cur.reset(i.d);
      if (i.d2 >= 0) cur.reset(i.d2);
      if (i.op == op_force) {
        cur.set(i.d);
        if (i.d2 >= 0) cur.set(i.d2);
      } else {
        bool takes = consumes(i.op);
        // Last uses: walk the operands backwards.
        std::vector<std::pair<int, bool*>> uses;
        each_use(i, [&](int r, bool& mv) { uses.push_back({r, &mv}); });
        for (size_t u = uses.size(); u-- > 0;) {
          int r = uses[u].first;
          if (!cur.has(r) && takes) {
            *uses[u].second = true;
            consumed[at].set(r);
          }
          cur.set(r);
        }
      }
      live_in[at] = cur;
    }
    if (n > 0 && !is_terminal(code[n - 1].op) && code[n - 1].op != op_jump) return false;
    assign_registers(clash);
    emit_flat(live_in, consumed);
    return true;
  }

  // The register of each value: the parameters keep theirs (they clash with
  // one another); every other value takes the lowest register that nothing
  // it clashes with holds, so that an activation needs few.
  std::vector<int> slot;
  void assign_registers(const std::vector<regset>& clash) {
    slot.assign(static_cast<size_t>(nregs), -1);
    int used = out->nparams;
    for (int r = 0; r < out->nparams; ++r) slot[static_cast<size_t>(r)] = r;
    for (int v = out->nparams; v < nregs; ++v) {
      regset taken;
      for (int r = 0; r < nregs; ++r)
        if (r < out->nparams || (clash[static_cast<size_t>(v)].has(r) && slot[static_cast<size_t>(r)] >= 0))
          taken.set(r < out->nparams ? r : slot[static_cast<size_t>(r)]);
      int c = 0;
      while (taken.has(c)) ++c;
      slot[static_cast<size_t>(v)] = c;
      if (c + 1 > used) used = c + 1;
    }
    nslots = used;
  }
  int nslots = 0;
  int32_t phys(int v) const { return v < 0 ? v : slot[static_cast<size_t>(v)]; }

  // Registers available after instruction i and dead on the edge to t.
  regset drops(int at, int t, const std::vector<regset>& live_in, const std::vector<regset>& consumed) {
    const ins& i = code[at];
    regset avail = live_in[at];
    for (int w = 0; w < 4; ++w) avail.w[w] &= ~consumed[at].w[w];
    // A comparison writes its register only on the way to its third target,
    // numpair its two only on the way to its first.
    bool writes = i.op == op_cmpj ? t == i.tg[2] : (i.op != op_numpair || t == i.tg[0]);
    if (i.d >= 0 && writes) avail.set(i.d);
    if (i.d2 >= 0 && writes) avail.set(i.d2);
    for (int w = 0; w < 4; ++w) avail.w[w] &= ~live_in[t].w[w];
    return avail;
  }

  void put_drops(const regset& rs) {
    std::vector<int32_t> regs;
    for (int r = 0; r < nregs; ++r)
      if (rs.has(r)) regs.push_back(phys(r));
    if (regs.empty()) return;
    out->ops.push_back(op_drop);
    out->ops.push_back(static_cast<int32_t>(regs.size()));
    out->ops.insert(out->ops.end(), regs.begin(), regs.end());
  }

  int32_t new_site() {
    out->sites.emplace_back();
    return static_cast<int32_t>(out->sites.size()) - 1;
  }

  int32_t encode(const operand& o) {
    switch (o.kind) {
      case operand::reg: return phys(o.idx) | (o.move ? vm_move_bit : 0);
      case operand::konst: return vm_const | o.idx;
      case operand::tmpl: {
        const tmpl_ref& t = tmpls[o.idx];
        vm_template vt;
        vt.term = value_of(t.term);
        for (const tmpl_use& u : t.uses) vt.regs.push_back((int32_t(u.letter) << 16) | (u.move ? vm_move_bit : 0) | phys(u.reg));
        out->templates.push_back(std::move(vt));
        return vm_tmpl | static_cast<int32_t>(out->templates.size() - 1);
      }
    }
    return 0;
  }

  void emit_flat(const std::vector<regset>& live_in, const std::vector<regset>& consumed) {
    std::vector<int32_t>& f = out->ops;
    int n = here();
    // Parameters that the body never uses die on entry, as substitution
    // drops the arguments of letters the body lacks.
    regset unused;
    for (int r = 0; r < out->nparams; ++r)
      if (!live_in[0].has(r)) unused.set(r);
    put_drops(unused);
    std::vector<int32_t> pos(static_cast<size_t>(n), -1);
    std::vector<int32_t> site_of(static_cast<size_t>(n), -1);
    struct edge {
      size_t slot;
      int at, target;
    };
    std::vector<edge> edges;
    for (int at = 0; at < n; ++at) {
      ins& i = code[at];
      pos[at] = static_cast<int32_t>(f.size());
      auto label = [&](int t) {
        edges.push_back({f.size(), at, t});
        f.push_back(-1);
      };
      auto operands = [&]() {
        for (const operand& o : i.xs) f.push_back(encode(o));
      };
      switch (i.op) {
        case op_ret: f.push_back(op_ret); operands(); break;
        case op_move: f.push_back(op_move); f.push_back(phys(i.d)); operands(); break;
        case op_fresh: f.push_back(op_fresh); f.push_back(phys(i.d)); operands(); break;
        case op_global: f.insert(f.end(), {op_global, phys(i.d), i.a}); break;
        case op_force:
          if (i.d2 >= 0) f.insert(f.end(), {op_force, 2, phys(i.d), phys(i.d2)});
          else f.insert(f.end(), {op_force, 1, phys(i.d)});
          break;
        case op_build: f.insert(f.end(), {i.op, phys(i.d), static_cast<int32_t>(i.xs.size())}); operands(); break;
        case op_keep: f.insert(f.end(), {i.op, phys(i.d), i.a, static_cast<int32_t>(i.xs.size())}); operands(); break;
        case op_parts: f.insert(f.end(), {op_parts, phys(i.d), phys(i.d2)}); operands(); break;
        case op_part: f.insert(f.end(), {op_part, phys(i.d), i.a}); operands(); break;
        case op_call:
        case op_tailcall:
        case op_callf:
        case op_tailcallf:
          // op d iso n g -1 operands (g a function for callf)
          f.insert(f.end(), {i.op, phys(i.d), i.b, static_cast<int32_t>(i.xs.size()), i.a, -1});
          operands();
          break;
        case op_tailcons:
          // tailcons -1 0 n g -1 j h operands: n counts the call's operands
          f.insert(f.end(), {op_tailcons, -1, 0, static_cast<int32_t>(i.xs.size()) - 2, i.a, -1});
          operands();
          break;
        case op_callb: f.insert(f.end(), {op_callb, phys(i.d), i.a, static_cast<int32_t>(i.xs.size())}); operands(); break;
        case op_fastop:
          // add, sub or mul where the operator is that plain operation
          f.insert(f.end(), {vm_fast_opcode(out->builtins[static_cast<size_t>(i.a)].which), phys(i.d), i.a});
          operands();
          break;
        case op_cmpj:
          // jlt, jge, jeq or jne where the comparison is that plain one
          f.insert(f.end(), {vm_jump_opcode(out->builtins[static_cast<size_t>(i.a)].which), i.a});
          operands();
          label(i.tg[0]);
          label(i.tg[1]);
          f.push_back(phys(i.d));
          label(i.tg[2]);
          break;
        case op_select:
          f.push_back(op_select);
          operands();
          for (int t = 0; t < 5; ++t) label(i.tg[t] >= 0 ? i.tg[t] : i.tg[4]);
          break;
        case op_unpair: f.insert(f.end(), {op_unpair, phys(i.d), phys(i.d2)}); operands(); break;
        case op_numpair:
          f.insert(f.end(), {op_numpair, phys(i.d), phys(i.d2)});
          operands();
          label(i.tg[0]);
          label(i.tg[1]);
          break;
        case op_dispatch:
          f.push_back(op_dispatch);
          operands();
          f.push_back(i.b);
          for (int t = 0; t < 3; ++t) label(i.tg[t] >= 0 ? i.tg[t] : i.tg[2]);
          site_of[at] = new_site();
          f.push_back(site_of[at]);
          f.push_back(new_site());  // the site at Lv: the next one
          break;
        case op_callv:
        case op_tailcallv:
          // op d iso n f site operands: the value applied is the first operand
          f.insert(f.end(), {i.op, phys(i.d), i.b, static_cast<int32_t>(i.xs.size()) - 1, encode(i.xs[0]),
                             i.a > 0 ? site_of[i.a - 1] : i.a < 0 ? site_of[-i.a - 1] + 1 : new_site()});
          for (size_t q = 1; q < i.xs.size(); ++q) f.push_back(encode(i.xs[q]));
          break;
        case op_ifiso:
        case op_iffold:
          f.push_back(i.op);
          label(i.tg[0]);
          label(i.tg[1]);
          break;
        case op_jump:
          put_drops(drops(at, i.tg[0], live_in, consumed));
          f.push_back(op_jump);
          label(i.tg[0]);
          break;
        case op_use: {
          // Only last uses do anything: the others are left out.
          std::vector<operand> last;
          for (const operand& o : i.xs) {
            bool moves = o.move;
            if (o.kind == operand::tmpl)
              for (const tmpl_use& u : tmpls[o.idx].uses) moves |= u.move;
            if (moves) last.push_back(o);
          }
          if (last.empty()) break;
          f.insert(f.end(), {op_use, static_cast<int32_t>(last.size())});
          for (const operand& o : last) f.push_back(encode(o));
          break;
        }
        case op_drop:
        case op_count: break;
        // Written here in place of fastop and cmpj; the compiler's own
        // instructions are those two.
        case op_add:
        case op_sub:
        case op_mul:
        case op_jlt:
        case op_jge:
        case op_jeq:
        case op_jne: CHECK_B(false);
      }
      if (!is_branch(i.op) && !is_terminal(i.op)) {
        regset d = drops(at, at + 1, live_in, consumed);
        // unpair skips the force right after it: nothing may stand between.
        if (i.op == op_unpair) CHECK_B(d.w[0] == 0 && d.w[1] == 0 && d.w[2] == 0 && d.w[3] == 0);
        put_drops(d);
      }
    }
    // Each branch edge that leaves registers behind gets a pad that drops
    // them and goes on to the target.
    for (const edge& e : edges) {
      const ins& i = code[e.at];
      if (i.op == op_jump) {
        f[e.slot] = pos[e.target];
        continue;
      }
      regset d = drops(e.at, e.target, live_in, consumed);
      bool any = false;
      for (uint64_t w : d.w) any |= w != 0;
      if (!any) {
        f[e.slot] = pos[e.target];
        continue;
      }
      f[e.slot] = static_cast<int32_t>(f.size());
      put_drops(d);
      f.push_back(op_jump);
      f.push_back(pos[e.target]);
    }
  }
};

}  // namespace

bool compile_emit(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, vm_code* out) {
  emitter e{code, tmpls, nregs, out, {}, 0};
  if (!e.finish_code()) return false;
  out->nregs = e.nslots;
  return true;
}
