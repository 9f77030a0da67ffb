// The intermediate code of the compiler (core/machine/compile.h): what the
// front end writes, instructions over numbered values with symbolic
// branch targets, and what the back end (compile_emit.cpp) turns into the
// flat code of core/machine/code.h, finding each value's last uses,
// assigning registers and dropping values that die on a branch.
#pragma once
#include <cstdint>
#include <vector>

#include "core/machine/code.h"

namespace vm_ir {

// An operand: a value's number, a constant's index, or a template's index;
// `move` is set by the back end on a value's last use.
struct operand {
  enum kind_t : uint8_t { reg, konst, tmpl } kind;
  int idx;
  bool move = false;
};

// A letter of a template and the value put in for it.
struct tmpl_use {
  unsigned char letter;
  int reg;
  bool move = false;
};

// A term built with its letters put in from values.
struct tmpl_ref {
  cell* term;
  std::vector<tmpl_use> uses;
};

// One instruction: d and d2 the values it defines, tg its branch targets
// (instruction numbers, -1 for the last target given).  A target may come
// before the branch (code shared by several paths), as long as no path
// comes back to where it was.
struct ins {
  vm_opcode op;
  int d = -1, d2 = -1;
  int a = 0, b = 0;  // global / built-in / iso as the opcode needs
  std::vector<operand> xs;
  int tg[5] = {-1, -1, -1, -1, -1};
};

inline bool is_branch(vm_opcode op) {
  return op == op_cmpj || op == op_select || op == op_dispatch || op == op_ifiso || op == op_iffold || op == op_numpair ||
         op == op_jump;
}
inline bool is_terminal(vm_opcode op) {
  return op == op_ret || op == op_tailcall || op == op_tailcallv || op == op_tailcons || op == op_tailcallf;
}
// Instructions that take the operands of their last uses over.
inline bool consumes(vm_opcode op) {
  return op != op_select && op != op_numpair && op != op_dispatch && op != op_force && op != op_keep;
}

}  // namespace vm_ir

// Turns the intermediate code of a function into its flat code in out
// (ops, templates, sites, nregs): every operand that is a value's last use
// on its path takes the value over, every value that dies on an edge is
// dropped there, and a move that takes a value over into a value that
// never clashes with it is no instruction at all.  A value may be defined
// on several paths (a join, or the values that code shared by several
// paths starts from, moved into on each path that goes there).  The
// instructions that no path from the first reaches are left out.  False
// when the code is malformed (a target out of range, a cycle, an
// instruction that runs past the end, a value used where a path has not
// defined it) or does not fit the flat code (more registers than an
// operand names, more than 65,536 constants or templates).
bool compile_emit(std::vector<vm_ir::ins>& code, std::vector<vm_ir::tmpl_ref>& tmpls, int nregs, vm_code* out);
