// The back end of the compiler (core/machine/compile_ir.h): the flow of
// the code (core/machine/compile_flow.h), its registers
// (core/machine/compile_regs.h) and the flat code.
#include <utility>

#include "core/machine/compile_flow.h"
#include "core/machine/compile_ir.h"
#include "core/machine/compile_regs.h"

using namespace vm_ir;

namespace {

// A label of the flat code, filled in once every position is known: the
// word at slot, for the way from instruction at to target.
struct edge {
  size_t slot;
  int at, target;
  bool written;
};

// Working space kept from one function to the next.
struct space {
  flow fl;
  std::vector<int> slot;
  std::vector<int32_t> pos, site_of;
  std::vector<char> read;
  std::vector<edge> edges;
};

struct emitter {
  std::vector<ins>& code;
  std::vector<tmpl_ref>& tmpls;
  int nregs;
  vm_code* out;
  space& s;
  flow& fl = s.fl;
  std::vector<int>& slot = s.slot;
  int nslots = 0;

  int here() const { return static_cast<int>(code.size()); }

  // A keep whose value something other than parts or use reads must make
  // its cell whatever the operands are.
  void mark_kept_values() {
    std::vector<char>& read = s.read;
    read.assign(static_cast<size_t>(nregs), 0);
    for (int at = 0; at < here(); ++at) {
      ins& i = code[static_cast<size_t>(at)];
      if (!fl.reached[static_cast<size_t>(at)] || i.op == op_use) continue;
      if (i.op == op_parts || i.op == op_part) {
        // The cell is read as parts; the other operands as what keep left.
        for (size_t q = 1; q < i.xs.size(); ++q)
          if (i.xs[q].kind == operand::reg) read[static_cast<size_t>(i.xs[q].idx)] = 1;
        continue;
      }
      each_use(i, tmpls, [&](int r, bool&) { read[static_cast<size_t>(r)] = 1; });
      if (i.op == op_force) {
        read[static_cast<size_t>(i.d)] = 1;
        if (i.d2 >= 0) read[static_cast<size_t>(i.d2)] = 1;
      }
    }
    for (int at = 0; at < here(); ++at) {
      ins& i = code[static_cast<size_t>(at)];
      if (fl.reached[static_cast<size_t>(at)] && i.op == op_keep) i.a = read[static_cast<size_t>(i.d)];
    }
  }

  bool finish_code() {
    // Registers are named by 15 bits, constants and templates by 16.
    if (out->nparams > vm_reg_mask + 1 || out->consts.size() > static_cast<size_t>(vm_index_mask) + 1) return false;
    if (!flow_of(code, tmpls, nregs, out->nparams, &fl)) return false;
    mark_kept_values();
    if (!assign_registers(code, tmpls, nregs, out->nparams, fl, &slot, &nslots)) return false;
    return emit_flat() && out->templates.size() <= static_cast<size_t>(vm_index_mask) + 1;
  }

  int32_t phys(int v) const { return v < 0 ? v : slot[static_cast<size_t>(v)]; }

  // A drop of the registers of the values from .. to, if any.
  void put_drops(const int* from, const int* to) {
    if (from == to) return;
    out->ops.push_back(op_drop);
    out->ops.push_back(static_cast<int32_t>(to - from));
    for (const int* v = from; v != to; ++v) out->ops.push_back(phys(*v));
  }
  // The drop of what dies on successor entry e.
  void put_edge_drops(int e) {
    const int* d = fl.drops.data();
    put_drops(d + fl.drop_at[static_cast<size_t>(e)], d + fl.drop_at[static_cast<size_t>(e) + 1]);
  }
  bool edge_drops_nothing(int e) const { return fl.drop_at[static_cast<size_t>(e)] == fl.drop_at[static_cast<size_t>(e) + 1]; }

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

  // The instructions in order, less those that no path reaches.
  bool emit_flat() {
    std::vector<int32_t>& f = out->ops;
    int n = here();
    // Parameters that the body never uses die on entry, as substitution
    // drops the arguments of letters the body lacks.
    put_drops(fl.entry_drops.data(), fl.entry_drops.data() + fl.entry_drops.size());
    std::vector<int32_t>& pos = s.pos;
    pos.assign(static_cast<size_t>(n), -1);
    // The sites of a dispatch's calls at Lc and Lv: two in a row, made when
    // the dispatch or one of its calls is written, whichever comes first.
    std::vector<int32_t>& site_of = s.site_of;
    site_of.assign(static_cast<size_t>(n), -1);
    bool sites_ok = true;
    auto dispatch_sites = [&](int d) {
      if (d < 0 || d >= n) {
        sites_ok = false;
        return int32_t(0);
      }
      if (site_of[static_cast<size_t>(d)] < 0) {
        site_of[static_cast<size_t>(d)] = new_site();
        new_site();
      }
      return site_of[static_cast<size_t>(d)];
    };
    std::vector<edge>& edges = s.edges;
    edges.clear();
    for (int at = 0; at < n; ++at) {
      ins& i = code[static_cast<size_t>(at)];
      pos[static_cast<size_t>(at)] = static_cast<int32_t>(f.size());
      if (!fl.reached[static_cast<size_t>(at)]) continue;
      // The label of target slot k, filled in once every position is known.
      auto label = [&](int k) {
        edges.push_back({f.size(), at, target_of(i, k), writes_on(i, k)});
        f.push_back(-1);
      };
      auto operands = [&]() {
        for (const operand& o : i.xs) f.push_back(encode(o));
      };
      switch (i.op) {
        case op_ret: f.push_back(op_ret); operands(); break;
        case op_move:
          // A move that takes over a value in its own register is nothing.
          if (i.xs.size() == 1 && i.xs[0].kind == operand::reg && i.xs[0].move && phys(i.xs[0].idx) == phys(i.d)) break;
          f.push_back(op_move);
          f.push_back(phys(i.d));
          operands();
          break;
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
          label(0);
          label(1);
          f.push_back(phys(i.d));
          label(2);
          break;
        case op_select:
          f.push_back(op_select);
          operands();
          for (int k = 0; k < 5; ++k) label(k);
          break;
        case op_unpair: f.insert(f.end(), {op_unpair, phys(i.d), phys(i.d2)}); operands(); break;
        case op_numpair:
          f.insert(f.end(), {op_numpair, phys(i.d), phys(i.d2)});
          operands();
          label(0);
          label(1);
          break;
        case op_dispatch:
          f.push_back(op_dispatch);
          operands();
          f.push_back(i.b);
          for (int k = 0; k < 3; ++k) label(k);
          f.push_back(dispatch_sites(at));
          f.push_back(dispatch_sites(at) + 1);  // the site at Lv: the next one
          break;
        case op_callv:
        case op_tailcallv:
          // op d iso n f site operands: the value applied is the first operand
          f.insert(f.end(), {i.op, phys(i.d), i.b, static_cast<int32_t>(i.xs.size()) - 1, encode(i.xs[0]),
                             i.a > 0 ? dispatch_sites(i.a - 1) : i.a < 0 ? dispatch_sites(-i.a - 1) + 1 : new_site()});
          for (size_t q = 1; q < i.xs.size(); ++q) f.push_back(encode(i.xs[q]));
          break;
        case op_ifiso:
        case op_iffold:
          f.push_back(i.op);
          label(0);
          label(1);
          break;
        case op_jump:
          put_edge_drops(fl.first[static_cast<size_t>(at)]);
          f.push_back(op_jump);
          label(0);
          break;
        case op_use: {
          // Only last uses do anything: the others are left out.
          std::vector<operand> last;
          for (const operand& o : i.xs) {
            bool moves = o.move;
            if (o.kind == operand::tmpl)
              for (const tmpl_use& u : tmpls[static_cast<size_t>(o.idx)].uses) moves |= u.move;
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
        int e = fl.first[static_cast<size_t>(at)];
        // unpair skips the force right after it: nothing may stand between.
        if (i.op == op_unpair && !edge_drops_nothing(e)) return false;
        put_edge_drops(e);
      }
    }
    // Each branch edge that leaves registers behind gets a pad that drops
    // them and goes on to the target.
    for (const edge& e : edges) {
      const ins& i = code[static_cast<size_t>(e.at)];
      int32_t to = pos[static_cast<size_t>(e.target)];
      int k = fl.edge(e.at, e.target, e.written);
      if (i.op == op_jump || edge_drops_nothing(k)) {
        f[e.slot] = to;
        continue;
      }
      f[e.slot] = static_cast<int32_t>(f.size());
      put_edge_drops(k);
      f.push_back(op_jump);
      f.push_back(to);
    }
    return sites_ok;
  }
};

}  // namespace

bool compile_emit(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, vm_code* out) {
  static thread_local space kept;
  emitter e{code, tmpls, nregs, out, kept};
  bool ok = e.finish_code();
  if (static_cast<int>(code.size()) > space_kept_limit) kept = space{};
  if (!ok) return false;
  out->nregs = e.nslots;
  return true;
}
