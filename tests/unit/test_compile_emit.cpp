// The compiler's back end on intermediate code written by hand: code
// shared by two branches and reached backwards, moves that cost nothing,
// tens of thousands of values, malformed code and the limits of the flat
// code.  Each function is run two ways along every path (or the first):
// its intermediate code, value by value, and its flat code, register by
// register, checking that every register read holds a value, that nothing
// is written over a held value, and that every register is empty when the
// function returns.  Both ways must give the same values.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "core/machine/code.h"
#include "core/machine/compile_ir.h"
#include "tests/ir_shapes.h"

namespace {

using namespace ir_shapes;
using vm_ir::ins;

// A value as text: an application "(f a)", cut to a digest when long.
std::string app_text(const std::string& f, const std::string& a) {
  std::string s = "(" + f + " " + a + ")";
  if (s.size() <= 64) return s;
  unsigned long long h = 1469598103934665603ull;
  for (unsigned char ch : s) h = (h ^ ch) * 1099511628211ull;
  char buf[24];
  std::snprintf(buf, sizeof buf, "#%016llx", h);
  return buf;
}

std::string built(const std::vector<std::string>& parts) {
  std::string t = parts[0];
  for (size_t k = 1; k < parts.size(); ++k) t = app_text(t, parts[k]);
  return t;
}

// The values the intermediate code returns, one per path.
struct ir_runner {
  const std::vector<ins>& code;
  bool all;
  std::vector<std::string> results;

  std::string operand_text(const vm_ir::operand& o, const std::vector<std::string>& v) {
    return o.kind == vm_ir::operand::reg ? v[static_cast<size_t>(o.idx)] : "c" + std::to_string(o.idx);
  }

  void run(int at, std::vector<std::string> v) {
    for (;;) {
      const ins& i = code[static_cast<size_t>(at)];
      std::vector<std::string> xs;
      for (const vm_ir::operand& o : i.xs) xs.push_back(operand_text(o, v));
      switch (i.op) {
        case op_ret: results.push_back(xs[0]); return;
        case op_move: v[static_cast<size_t>(i.d)] = xs[0]; break;
        case op_build: v[static_cast<size_t>(i.d)] = built(xs); break;
        case op_fastop: v[static_cast<size_t>(i.d)] = built({"op", xs[0], xs[1]}); break;
        case op_use: break;
        case op_jump: at = i.tg[0]; continue;
        case op_cmpj:
        case op_select: {
          // Every target in turn, or the first only; a comparison writes
          // its value on the way to its third.
          int last = i.op == op_cmpj ? 2 : 4;
          for (int k = 0; k <= (all ? last : 0); ++k) {
            int t = i.tg[k] >= 0 ? i.tg[k] : i.tg[last];
            if (i.op == op_cmpj && k == 2) v[static_cast<size_t>(i.d)] = built({"cmp", xs[0], xs[1]});
            if (!all) {
              at = t;
              break;
            }
            run(t, v);
          }
          if (!all) continue;
          return;
        }
        default: results.push_back("unsupported " + std::string(vm_op_name(i.op))); return;
      }
      ++at;
    }
  }
};

// The values the flat code returns, one per path, or the first fault on it.
struct flat_runner {
  const vm_code& c;
  bool all;
  std::vector<std::string> results;

  void run(size_t pc, std::vector<std::string> r) {
    std::string fault;
    auto held = [&](int32_t x) -> std::string& {
      static std::string none;
      if (x < 0 || x >= c.nregs) {
        fault = "register " + std::to_string(x) + " out of range at " + std::to_string(pc);
        return none;
      }
      return r[static_cast<size_t>(x)];
    };
    auto read = [&](int32_t o, bool take) -> std::string {
      if (o >= vm_const) {
        if (!(o & vm_tmpl)) return "c" + std::to_string(o & vm_index_mask);
        fault = "a template";
        return "";
      }
      std::string& s = held(o & vm_reg_mask);
      if (!fault.empty()) return "";
      if (s.empty()) {
        fault = "r" + std::to_string(o & vm_reg_mask) + " read empty at " + std::to_string(pc);
        return "";
      }
      std::string v = s;
      if (take && (o & vm_move_bit)) s.clear();
      return v;
    };
    auto write = [&](int32_t d, const std::string& v) {
      std::string& s = held(d);
      if (fault.empty() && !s.empty()) fault = "r" + std::to_string(d) + " written while held at " + std::to_string(pc);
      s = v;
    };
    for (;;) {
      const int32_t* ip = c.ops.data() + pc;
      std::vector<std::string> xs;
      switch (ip[0]) {
        case op_ret: {
          std::string v = read(ip[1], true);
          for (size_t k = 0; fault.empty() && k < r.size(); ++k)
            if (!r[k].empty()) fault = "r" + std::to_string(k) + " still held at the return";
          results.push_back(fault.empty() ? v : "fault: " + fault);
          return;
        }
        case op_move: write(ip[1], read(ip[2], true)); break;
        case op_build:
          for (int k = 0; k < ip[2]; ++k) xs.push_back(read(ip[3 + k], true));
          write(ip[1], built(xs));
          break;
        case op_fastop:
        case op_add:
        case op_sub:
        case op_mul: {
          std::string a = read(ip[3], true), b = read(ip[4], true);
          write(ip[1], built({"op", a, b}));
          break;
        }
        case op_use:
          for (int k = 0; k < ip[1]; ++k) read(ip[2 + k], true);
          break;
        case op_drop:
          for (int k = 0; k < ip[1]; ++k) {
            std::string& s = held(ip[2 + k]);
            if (fault.empty() && s.empty()) fault = "r" + std::to_string(ip[2 + k]) + " dropped empty at " + std::to_string(pc);
            s.clear();
          }
          break;
        case op_jump: pc = static_cast<size_t>(ip[1]); continue;
        case op_cmpj:
        case op_jlt:
        case op_jge:
        case op_jeq:
        case op_jne:
        case op_select: {
          // Every label in turn, or the first only; a comparison writes its
          // value on the way to its third.
          bool cmp = ip[0] != op_select;
          std::string x = read(ip[cmp ? 2 : 1], cmp), y = cmp ? read(ip[3], true) : "";
          if (!fault.empty()) break;
          std::vector<int32_t> labels = cmp ? std::vector<int32_t>{ip[4], ip[5], ip[7]}
                                            : std::vector<int32_t>{ip[2], ip[3], ip[4], ip[5], ip[6]};
          for (size_t k = 0; k < (all ? labels.size() : 1); ++k) {
            std::vector<std::string> w = r;
            if (cmp && k == 2) {
              if (!w[static_cast<size_t>(ip[6])].empty()) {
                results.push_back("fault: a comparison written over a held register");
                continue;
              }
              w[static_cast<size_t>(ip[6])] = built({"cmp", x, y});
            }
            if (!all) {
              pc = static_cast<size_t>(labels[k]);
              break;
            }
            run(static_cast<size_t>(labels[k]), w);
          }
          if (!all) continue;
          return;
        }
        default: fault = std::string("unsupported ") + vm_op_name(ip[0]); break;
      }
      if (!fault.empty()) {
        results.push_back("fault: " + fault);
        return;
      }
      pc += static_cast<size_t>(vm_op_length(ip));
    }
  }
};

struct compiled {
  bool ok = false;
  vm_code code;
  std::vector<std::string> ir_results, flat_results;
  std::string listing;

  size_t count(vm_opcode op) const {
    size_t n = 0;
    for (size_t pc = 0; pc < code.ops.size(); pc += static_cast<size_t>(vm_op_length(code.ops.data() + pc)))
      n += code.ops[pc] == op;
    return n;
  }
  // Whether some jump goes to code written before it.
  bool jumps_back() const {
    for (size_t pc = 0; pc < code.ops.size(); pc += static_cast<size_t>(vm_op_length(code.ops.data() + pc)))
      if (code.ops[pc] == op_jump && static_cast<size_t>(code.ops[pc + 1]) < pc) return true;
    return false;
  }
};

// Compiles code (nparams parameters, named x0, x1, ...) and runs it both
// ways along every path (all) or the first.
compiled compile(std::vector<ins> code, int nregs, int nparams, bool all = true, size_t nconsts = 4) {
  compiled r;
  r.code.nparams = nparams;
  for (size_t k = 0; k < nconsts; ++k) r.code.consts.push_back(leaf_from_cstr(("k" + std::to_string(k)).c_str()));
  r.code.builtins.push_back({nullptr, leaf_from_cstr("op"), -1});
  std::vector<std::string> params;
  for (int p = 0; p < nparams; ++p) params.push_back("x" + std::to_string(p));
  std::vector<std::string> values(static_cast<size_t>(nregs));
  for (int p = 0; p < nparams; ++p) values[static_cast<size_t>(p)] = params[static_cast<size_t>(p)];
  if (!code.empty() && nparams <= 64) {
    ir_runner ir{code, all, {}};
    ir.run(0, values);
    r.ir_results = ir.results;
  }
  std::vector<vm_ir::tmpl_ref> tmpls;
  r.ok = compile_emit(code, tmpls, nregs, &r.code);
  if (!r.ok) return r;
  r.listing = vm_disassemble(r.code);
  params.resize(static_cast<size_t>(r.code.nregs));
  flat_runner flat{r.code, all, {}};
  flat.run(0, params);
  r.flat_results = flat.results;
  return r;
}

ins jump_to(int t) {
  ins i = op(op_jump, -1, {});
  i.tg[0] = t;
  return i;
}
// select f with its first target k and every other one o.
ins select_on(int f, int k, int o) {
  ins i = op(op_select, -1, {reg(f)});
  i.tg[0] = k;
  i.tg[4] = o;
  return i;
}

// Values of the shared-block functions: x0 the parameter; w made first
// and used by the shared block; z used by the second branch only; a and b
// the branches' values, moved into P, which the shared block starts from.
enum { x0, w, z, a, b, P, res, nvalues };

// One function laid out two ways: the block that both branches end with
// written once after both, or inside the first branch, the second jumping
// back to it.
struct layout {
  const char* name;
  std::vector<ins> code;
  int shared;  // where the shared block starts
};

std::vector<layout> layouts() {
  std::vector<ins> head = {op(op_build, w, {konst(0), reg(x0)}), op(op_build, z, {konst(3), reg(x0)})};
  std::vector<ins> forward = head, backward = head;
  // forward: 2 select; 3-5 A; 6-8 B; 9-10 S
  forward.push_back(select_on(x0, 3, 6));
  forward.insert(forward.end(), {op(op_build, a, {konst(1), reg(w)}), op(op_move, P, {reg(a)}), jump_to(9)});
  forward.insert(forward.end(), {op(op_build, b, {reg(z), reg(x0)}), op(op_move, P, {reg(b)}), jump_to(9)});
  forward.insert(forward.end(), {op(op_build, res, {reg(P), reg(w)}), op(op_ret, -1, {reg(res)})});
  // backward: 2 select; 3-4 A, falling into 5-6 S; 7-9 B, jumping back to S
  backward.push_back(select_on(x0, 3, 7));
  backward.insert(backward.end(), {op(op_build, a, {konst(1), reg(w)}), op(op_move, P, {reg(a)})});
  backward.insert(backward.end(), {op(op_build, res, {reg(P), reg(w)}), op(op_ret, -1, {reg(res)})});
  backward.insert(backward.end(), {op(op_build, b, {reg(z), reg(x0)}), op(op_move, P, {reg(b)}), jump_to(5)});
  return {{"after both branches", forward, 9}, {"inside the first branch", backward, 5}};
}

TEST(CompileEmit, ABlockSharedByTwoBranchesGivesEachItsValue) {
  const std::string first = "((c1 (c0 x0)) (c0 x0))", other = "(((c3 x0) x0) (c0 x0))";
  for (const layout& l : layouts()) {
    compiled r = compile(l.code, nvalues, 1);
    ASSERT_TRUE(r.ok) << l.name;
    // Five targets of the select: the first branch once, the second four
    // times, each path with its own drops.
    std::vector<std::string> want = {first, other, other, other, other};
    EXPECT_EQ(r.ir_results, want) << l.name;
    EXPECT_EQ(r.flat_results, want) << l.name << "\n" << r.listing;
    // The branches' values come to the shared block in its own register.
    EXPECT_EQ(r.count(op_move), 0u) << l.name << "\n" << r.listing;
  }
  EXPECT_TRUE(compile(layouts()[1].code, nvalues, 1).jumps_back());
}

// The last uses as each path sees them: w is used again by the shared
// block (not taken over in the first branch), x0 by the second branch only
// (not taken over where w is made, and dropped on the way to the first
// branch); the shared block takes both its operands over.
TEST(CompileEmit, ABlockReachedBackwardsHasTheLastUsesOfEveryPath) {
  layout l = layouts()[1];
  std::vector<vm_ir::tmpl_ref> tmpls;
  vm_code out;
  out.nparams = 1;
  ASSERT_TRUE(compile_emit(l.code, tmpls, nvalues, &out));
  const std::vector<ins>& c = l.code;
  EXPECT_FALSE(c[0].xs[1].move);  // x0 in w
  EXPECT_FALSE(c[1].xs[1].move);  // x0 in z
  EXPECT_FALSE(c[3].xs[1].move);  // w in a: the shared block uses it
  EXPECT_TRUE(c[4].xs[0].move);   // a into P
  EXPECT_TRUE(c[5].xs[0].move);   // P
  EXPECT_TRUE(c[5].xs[1].move);   // w
  EXPECT_TRUE(c[7].xs[0].move);   // z
  EXPECT_TRUE(c[7].xs[1].move);   // x0
  EXPECT_TRUE(c[8].xs[0].move);   // b into P
}

// A move that takes a value over into one that never clashes with it is
// no instruction; one whose operand is still used after is a copy.
TEST(CompileEmit, AMoveThatTakesAValueOverCostsNothing) {
  enum { p0, p1, v, d, r, n, nv };
  struct row {
    const char* name;
    std::vector<ins> code;
    size_t moves;
    std::vector<std::string> values;
  };
  // Two parameters joined: x0 takes d's place on the first path, and only
  // the second path moves x1 there.
  ins pick = select_on(p0, 1, 3);
  const row rows[] = {
      {"a value built", {op(op_build, v, {konst(0), reg(p0)}), op(op_move, d, {reg(v)}), op(op_ret, -1, {reg(d)})}, 0, {"(c0 x0)"}},
      {"a parameter", {op(op_move, d, {reg(p0)}), op(op_build, r, {reg(d), reg(p1)}), op(op_ret, -1, {reg(r)})}, 0, {"(x0 x1)"}},
      {"a value used after",
       {op(op_build, v, {konst(0), reg(p0)}), op(op_move, d, {reg(v)}), op(op_build, r, {reg(d), reg(v)}), op(op_ret, -1, {reg(r)})},
       1,
       {"((c0 x0) (c0 x0))"}},
      {"a value moved into one still live where it is made",
       {op(op_build, d, {konst(0), reg(p0)}), op(op_build, v, {konst(1), reg(p1)}), op(op_build, r, {reg(d), konst(2)}),
        op(op_move, d, {reg(v)}), op(op_build, n, {reg(d), reg(r)}), op(op_ret, -1, {reg(n)})},
       1,
       {"((c1 x1) ((c0 x0) c2))"}},
      {"two parameters joined",
       {pick, op(op_move, d, {reg(p0)}), jump_to(4), op(op_move, d, {reg(p1)}), op(op_ret, -1, {reg(d)})},
       1,
       {"x0", "x1", "x1", "x1", "x1"}},
  };
  for (const row& w : rows) {
    compiled c = compile(w.code, nv, 2);
    ASSERT_TRUE(c.ok) << w.name;
    EXPECT_EQ(c.ir_results, w.values) << w.name;
    EXPECT_EQ(c.flat_results, w.values) << w.name << "\n" << c.listing;
    EXPECT_EQ(c.count(op_move), w.moves) << w.name << "\n" << c.listing;
  }
}

// Values that nothing uses, or that one path does not, are released where
// they die: the one an operation makes, a comparison's on the way to its
// third target, a parameter on one branch.
TEST(CompileEmit, ValuesThatDieUnusedAreDropped) {
  enum { p0, p1, v, t, r, nv };
  ins cmp = op(op_cmpj, t, {reg(p0), konst(0)});
  cmp.tg[0] = cmp.tg[1] = cmp.tg[2] = 1;
  struct row {
    const char* name;
    std::vector<ins> code;
    std::vector<std::string> values;
  };
  const row rows[] = {
      {"an operation's value", {op(op_fastop, v, {reg(p0), konst(0)}), op(op_ret, -1, {reg(p1)})}, {"x1"}},
      {"a comparison's value", {cmp, op(op_ret, -1, {reg(p1)})}, {"x1", "x1", "x1"}},
      {"a parameter one branch uses",
       {select_on(p0, 1, 3), op(op_build, r, {reg(p1), konst(1)}), op(op_ret, -1, {reg(r)}), op(op_ret, -1, {konst(2)})},
       {"(x1 c1)", "c2", "c2", "c2", "c2"}},
  };
  for (const row& w : rows) {
    compiled c = compile(w.code, nv, 2);
    ASSERT_TRUE(c.ok) << w.name;
    EXPECT_EQ(c.ir_results, w.values) << w.name;
    EXPECT_EQ(c.flat_results, w.values) << w.name << "\n" << c.listing;
  }
}

// Instructions that no path reaches are left out, whatever they hold.
TEST(CompileEmit, InstructionsNoPathReachesAreLeftOut) {
  enum { p, v, u, nv };
  compiled c = compile({op(op_ret, -1, {reg(p)}), op(op_build, v, {reg(u), konst(0)}), jump_to(9)}, nv, 1);
  ASSERT_TRUE(c.ok);
  EXPECT_EQ(c.count(op_build) + c.count(op_jump), 0u) << c.listing;
  EXPECT_EQ(c.flat_results, std::vector<std::string>{"x0"});
}

// The calls at a dispatch's targets share its sites (a call names the
// dispatch as its position plus one), also when the call is written before
// the dispatch, as code that several paths share may be.
TEST(CompileEmit, ACallWrittenBeforeItsDispatchSharesItsSite) {
  enum { f, d, nv };
  ins call = op(op_callv, d, {reg(f), konst(0)});
  call.a = 4;  // the dispatch at 3
  call.b = call_forced;
  ins dispatch = op(op_dispatch, -1, {reg(f)});
  dispatch.b = 1;
  dispatch.tg[0] = 1;
  dispatch.tg[2] = 4;
  std::vector<ins> code = {jump_to(3), call, op(op_ret, -1, {reg(d)}), dispatch, op(op_ret, -1, {reg(f)})};
  std::vector<vm_ir::tmpl_ref> tmpls;
  vm_code out;
  out.nparams = 1;
  ASSERT_TRUE(compile_emit(code, tmpls, nv, &out));
  int32_t call_site = -1, dispatch_site = -1;
  for (size_t pc = 0; pc < out.ops.size(); pc += static_cast<size_t>(vm_op_length(out.ops.data() + pc))) {
    if (out.ops[pc] == op_callv) call_site = out.ops[pc + 5];
    if (out.ops[pc] == op_dispatch) dispatch_site = out.ops[pc + 6];
  }
  EXPECT_EQ(out.sites.size(), 2u);
  EXPECT_GE(call_site, 0);
  EXPECT_EQ(call_site, dispatch_site);
}

// Twenty thousand values, few live at once, in a few registers; the
// branches' joins cost no move.
TEST(CompileEmit, TwentyThousandValuesTakeFewRegisters) {
  chain ch(23000);
  ASSERT_GT(ch.nregs, 20000);
  compiled c = compile(ch.code, ch.nregs, 1, false);
  ASSERT_TRUE(c.ok);
  EXPECT_LE(c.code.nregs, 4);
  EXPECT_EQ(c.count(op_move), 0u);
  ASSERT_EQ(c.flat_results.size(), 1u);
  EXPECT_EQ(c.flat_results, c.ir_results);
}

// Code the back end refuses, writing nothing.
TEST(CompileEmit, MalformedCodeGetsNoCode) {
  enum { p, v, n };
  struct row {
    const char* name;
    std::vector<ins> code;
  };
  ins cmp = op(op_cmpj, v, {reg(p), konst(0)});
  cmp.tg[0] = cmp.tg[1] = 1;
  cmp.tg[2] = 2;
  const row rows[] = {
      {"a comparison's value used where it is not written", {cmp, op(op_ret, -1, {reg(v)}), op(op_ret, -1, {reg(v)})}},
      {"a cycle through a jump back", {op(op_build, v, {konst(0), reg(p)}), select_on(v, 2, 3), jump_to(1), op(op_ret, -1, {reg(v)})}},
      {"a jump to itself", {jump_to(0)}},
      {"a target past the end", {jump_to(5)}},
      {"code that runs past the end", {op(op_build, v, {konst(0), reg(p)})}},
      {"a value one path does not define", {select_on(p, 1, 2), op(op_build, v, {konst(0), reg(p)}), op(op_ret, -1, {reg(v)})}},
      {"no code", {}},
  };
  for (const row& r : rows) {
    std::vector<ins> code = r.code;
    std::vector<vm_ir::tmpl_ref> tmpls;
    vm_code out;
    out.nparams = 1;
    EXPECT_FALSE(compile_emit(code, tmpls, n, &out)) << r.name;
  }
}

// The flat code names a register by 15 bits and a constant by 16: a
// function that needs more gets no code.
TEST(CompileEmit, FunctionsPastTheLimitsOfTheFlatCodeGetNoCode) {
  auto one_value = [](int nparams, size_t nconsts) {
    int v = nparams;
    return compile({op(op_build, v, {konst(0), reg(0)}), op(op_ret, -1, {reg(v)})}, nparams + 1, nparams, false, nconsts);
  };
  compiled fits = one_value(vm_reg_mask, 1);
  ASSERT_TRUE(fits.ok);
  EXPECT_EQ(fits.code.nregs, vm_reg_mask + 1);
  EXPECT_FALSE(one_value(vm_reg_mask + 1, 1).ok);
  EXPECT_TRUE(one_value(1, vm_index_mask + 1).ok);
  EXPECT_FALSE(one_value(1, vm_index_mask + 2).ok);
}

}  // namespace
