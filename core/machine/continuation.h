// The continuation of an evaluation: what is still to be done with the value
// of the term under evaluation, as a stack of frames on the heap, so that the
// depth of an evaluation costs no native stack.
//
// A frame is one of
//   arg   (v a): the evaluated function part v applied to its argument a
//   fun   (g v): the final function part g applied to the evaluated argument
//   bind  the body of a brace form with the evaluated value put for its
//         binder
//   code  an activation of compiled code (core/machine/vm.h) waiting for the
//         value of a term that the machine evaluates for it; its registers
//         are `regs[base .. base + code->nregs)`
//
// The term machine and the register machine share one continuation: compiled
// code pushes its activations on the same stack, so a deep recursion through
// either costs heap only, and a result that ends the run drops both at once.
#pragma once
#include <cstdint>
#include <vector>

#include "core/terms/cell.h"

struct vm_code;

enum class frame_kind : unsigned char { arg, fun, bind, code };

struct frame {
  value f;                         // arg: the argument; fun: the function part; bind: the body
  frame_kind kind = frame_kind::arg;
  unsigned char letter = 0;        // bind: the variable of the binder; code: 1 when the
                                   // awaited value may be any term (a call's result)
  bool isolated = false;           // code: no argument frame waits right below the activation
  int32_t pc = 0;                  // code: where the activation goes on
  int32_t dst = -1;                // code: the register that receives the awaited value
  uint32_t base = 0;               // code: the activation's first register
  const vm_code* code = nullptr;   // code: the compiled function
};

struct continuation {
  std::vector<frame> frames;
  // The registers of the code frames, each an owned reference or null.
  std::vector<cell*> regs;

  bool empty() const { return frames.empty(); }
  // Drops every frame and register (a result that ends the run).
  void clear() {
    frames.clear();
    for (cell* c : regs) cell_release(c);
    regs.clear();
  }
  continuation() = default;
  continuation(const continuation&) = delete;
  continuation& operator=(const continuation&) = delete;
  ~continuation() { clear(); }
};
