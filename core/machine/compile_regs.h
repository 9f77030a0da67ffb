// The registers of a compiled function: which physical register (slot)
// holds each value of the intermediate code (core/machine/compile_ir.h),
// from the flow that core/machine/compile_flow.h works out.
//
// First, moves are coalesced: a `move d s` that takes s over, where d and s
// do not clash, puts both in one class (and so one register, so that the
// move costs nothing); a class clashes with whatever any of its values
// clashes with, so values defined on several paths merge safely.
//
// Then one walk of the code in flow order gives each class a register at
// the first instruction that defines one of its values: the lowest that no
// value held there (live before it and not taken over by it) has, that no
// class it clashes with has, and that no parameter has.  The walk carries
// the set of registers held along each edge, so it costs what the values
// live at each instruction cost, not what every value of the function
// does; only tracked values (compile_flow.h) carry clashes of their own.
// The parameters keep their registers: 0 to nparams - 1.
#pragma once
#include <vector>

#include "core/machine/compile_flow.h"

namespace vm_ir {

// slot: per value, its register (-1 for a value that no code that runs
// names); nslots: the registers an activation needs.  False when that is
// more than an operand can name (vm_reg_mask), or when the walk finds two
// values in one register at once (which would mean a fault here: no code
// is better than wrong code).
bool assign_registers(std::vector<ins>& code, std::vector<tmpl_ref>& tmpls, int nregs, int nparams, const flow& f,
                      std::vector<int>* slot, int* nslots);

}  // namespace vm_ir
