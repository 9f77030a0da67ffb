// Intermediate code written by hand for the compiler's back end
// (core/machine/compile_ir.h), of a shape and size the front end would
// take long to reach: the back end's tests (tests/unit/test_compile_emit.cpp)
// and its benchmark (bench/micro/compile_emit.cpp) feed it to compile_emit.
#pragma once
#include <vector>

#include "core/machine/compile_ir.h"

namespace ir_shapes {

inline vm_ir::operand reg(int v) { return {vm_ir::operand::reg, v, false}; }
inline vm_ir::operand konst(int k) { return {vm_ir::operand::konst, k, false}; }

inline vm_ir::ins op(vm_opcode o, int d, std::vector<vm_ir::operand> xs) {
  vm_ir::ins i{o, d, -1, 0, 0, std::move(xs)};
  return i;
}

// A function of one parameter (value 0) that runs a chain of about n
// instructions over fresh values, each dying at the next instruction or
// soon after: builds and fast operations on the value before (built-in 0,
// constants 0 to 2), and every sixteen of them a comparison that chooses
// between two branches, each building its own value and moving it into the
// value they join on.  The value last made is returned.  nregs: the values
// used.  Few are live at once, so the back end needs few registers however
// long the chain.
struct chain {
  std::vector<vm_ir::ins> code;
  int nregs = 1;

  int fresh() { return nregs++; }
  int emit(vm_ir::ins i) {
    code.push_back(std::move(i));
    return static_cast<int>(code.size()) - 1;
  }

  explicit chain(int n) {
    int c = 0;
    while (static_cast<int>(code.size()) < n) {
      if (code.size() % 16 == 15) {
        // cmpj 0 c k0 A A t B;  A: build a (k1 c), move j a, jump E;
        // B: build b (t c), move j b;  E: ...
        int t = fresh(), a = fresh(), b = fresh(), j = fresh();
        int cmp = emit(op(op_cmpj, t, {reg(c), konst(0)}));
        code[static_cast<size_t>(cmp)].tg[0] = code[static_cast<size_t>(cmp)].tg[1] = cmp + 1;
        emit(op(op_build, a, {konst(1), reg(c)}));
        emit(op(op_move, j, {reg(a)}));
        int jump = emit(op(op_jump, -1, {}));
        code[static_cast<size_t>(cmp)].tg[2] = jump + 1;
        emit(op(op_build, b, {reg(t), reg(c)}));
        emit(op(op_move, j, {reg(b)}));
        code[static_cast<size_t>(jump)].tg[0] = static_cast<int>(code.size());
        c = j;
        continue;
      }
      int v = fresh();
      if (code.size() % 2) emit(op(op_build, v, {konst(2), reg(c)}));
      else emit(op(op_fastop, v, {reg(c), konst(1)}));
      c = v;
    }
    emit(op(op_ret, -1, {reg(c)}));
  }
};

// A function of one parameter that makes n values from it, each held
// until the last instruction builds one value of them all, with a branch
// and a join every sixteen as chain has: n values live at once at the end,
// so that each instruction costs what the values live across it do.
struct wide : chain {
  explicit wide(int n) : chain(0) {
    code.clear();
    std::vector<vm_ir::operand> all;
    for (int k = 0; k < n; ++k) {
      if (k % 16 == 15) {
        int t = fresh(), a = fresh(), b = fresh(), j = fresh();
        int cmp = emit(op(op_cmpj, t, {reg(0), konst(0)}));
        code[static_cast<size_t>(cmp)].tg[0] = code[static_cast<size_t>(cmp)].tg[1] = cmp + 1;
        emit(op(op_build, a, {konst(1), reg(0)}));
        emit(op(op_move, j, {reg(a)}));
        int jump = emit(op(op_jump, -1, {}));
        code[static_cast<size_t>(cmp)].tg[2] = jump + 1;
        emit(op(op_build, b, {reg(t), reg(0)}));
        emit(op(op_move, j, {reg(b)}));
        code[static_cast<size_t>(jump)].tg[0] = static_cast<int>(code.size());
        all.push_back(reg(j));
        continue;
      }
      int v = fresh();
      emit(op(op_build, v, {konst(2), reg(0)}));
      all.push_back(reg(v));
    }
    all.push_back(reg(0));
    int r = fresh();
    emit(op(op_build, r, all));
    emit(op(op_ret, -1, {reg(r)}));
  }
};

}  // namespace ir_shapes
