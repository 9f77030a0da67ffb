// The flow of a function's intermediate code (core/machine/compile_ir.h)
// for the back end: which instructions run, in what order they can be
// walked, and what each value does on the way.
//
// The instructions reachable from the first form a flow graph that must be
// acyclic (a branch may go back to code written earlier, as long as no path
// comes round to where it started).  One walk of the graph from its ends
// to its start finds every value's liveness and with it:
//   - builds and moves whose value nothing uses, left out (an empty `use`);
//   - last uses: the operands that take their value over get their move
//     bit (on instructions that take operands over);
//   - drops: the values that die on each edge without a last use, which
//     the flat code releases there;
//   - clashes of tracked values (those that several instructions define,
//     and the two ends of a move from a value), for the register
//     allocator (core/machine/compile_regs.h): a tracked value clashes
//     with everything live after each instruction that defines it.
// Live sets are kept only until every predecessor has used them, so the
// work and the memory are those of the values live at each instruction,
// not of every value of the function.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/machine/compile_ir.h"

namespace vm_ir {

struct flow {
  int n = 0;                        // instructions
  std::vector<int> order;           // reachable instructions, each before its successors
  std::vector<char> reached;        // per instruction
  // Per instruction, its distinct ways on: succ[first[i] .. first[i] +
  // count[i]) the targets, and per such entry whether the instruction
  // writes what it defines on that way (a target reached both ways has two
  // entries).
  std::vector<int> first, count, succ;
  std::vector<char> writes;
  // Per successor entry, the values dropped on that edge:
  // drops[drop_at[e] .. drop_at[e + 1]), in increasing order.
  std::vector<int> drop_at, drops;
  std::vector<int> entry_drops;     // parameters that nothing uses
  std::vector<char> tracked;        // per value
  std::vector<std::pair<int, int>> clashes;  // pairs of values, one of them tracked
  std::vector<char> appears;        // per value: defined or used by code that runs

  // Working space kept from one function to the next, so that the flow of
  // a function costs no allocation once one as large has been worked out.
  struct scratch {
    std::vector<int> post, defs, preds, out, in, added, consumed, dropped, uses;
    std::vector<std::vector<int>> live, spare;
    std::vector<unsigned char> mark;
    std::vector<bool*> flags;
    std::vector<std::pair<int, int>> span, stack;
  } work;

  // The successor entry of instruction at for target t, written to or not
  // (-1 if none).
  int edge(int at, int t, bool written) const {
    for (int e = first[static_cast<size_t>(at)]; e < first[static_cast<size_t>(at)] + count[static_cast<size_t>(at)]; ++e)
      if (succ[static_cast<size_t>(e)] == t && writes[static_cast<size_t>(e)] == written) return e;
    return -1;
  }
};

// The target slots of a branch (tg[0 .. n-1]), the target in slot k (-1
// standing for the last slot's), and whether the instruction writes d (and
// d2) on its way there: a comparison writes its register only on the way
// to its third target, numpair its two only on the way to its first.
inline int target_slots(const ins& i) {
  return i.op == op_select ? 5 : i.op == op_ifiso || i.op == op_iffold || i.op == op_numpair ? 2 : 3;
}
inline int target_of(const ins& i, int k) {
  int last = target_slots(i) - 1;
  return i.tg[k] >= 0 ? i.tg[k] : i.tg[last];
}
inline bool writes_on(const ins& i, int k) {
  if (i.op == op_cmpj) return k == 2;
  if (i.op == op_numpair) return k == 0;
  return true;
}

// The values that instruction i uses, in operand order.
template <class F>
void each_use(ins& i, std::vector<tmpl_ref>& tmpls, F f) {
  for (operand& o : i.xs) {
    if (o.kind == operand::reg) f(o.idx, o.move);
    else if (o.kind == operand::tmpl)
      for (tmpl_use& u : tmpls[static_cast<size_t>(o.idx)].uses) f(u.reg, u.move);
  }
}

// The size of function (in instructions) past which the back end's passes
// let their working space go rather than keep it for the next function.
constexpr int space_kept_limit = 1 << 14;

// Works out the flow of code (nregs values, the first nparams of them the
// parameters) in f, setting move bits and leaving out dead builds in code.
// f may hold the flow of another function: its space is reused.
// False when the code is malformed: a target or a value out of range, an
// instruction that runs past the end, a cycle, or a value used where no
// path has defined it.
bool flow_of(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, int nparams, flow* f);

}  // namespace vm_ir
