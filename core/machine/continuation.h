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
//   hole  a list that compiled code is building front to back (a call in
//         tail position under a list cell `J h (g ...)`): its first cell,
//         and the last one, whose rest is still a stand-in; the final value
//         that the frame above gives becomes that rest, and the list the
//         value for the frame below
//
// The term machine and the register machine share one continuation: compiled
// code pushes its activations on the same stack, so a deep recursion through
// either costs heap only, and a result that ends the run drops both at once.
#pragma once
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "core/terms/annotate.h"
#include "core/terms/cell.h"
#include "support/memory_regions.h"

struct vm_code;

enum class frame_kind : unsigned char { arg, fun, bind, code, hole };

struct frame {
  value f;                         // arg: the argument; fun: the function part; bind: the body;
                                   // hole: the list's first cell
  frame_kind kind = frame_kind::arg;
  unsigned char letter = 0;        // bind: the variable of the binder; code: 1 when the
                                   // awaited value may be any term (a call's result)
  bool isolated = false;           // code: no argument frame waits right below the activation
  int32_t pc = 0;                  // code: where the activation goes on
  int32_t dst = -1;                // code: the register that receives the awaited value
  uint32_t base = 0;               // code: the activation's first register
  union {
    const vm_code* code = nullptr;  // code: the compiled function
    cell* hole;                     // hole: the list's last cell (the list holds it)
  };

  frame() = default;
  frame(value v, frame_kind k, unsigned char l) : f(static_cast<value&&>(v)), kind(k), letter(l) {}
};

// A register holds an owned reference, null, or a value that compiled code
// has not had to make into a term yet, kept in the word itself: an integer
// in [-2^62, 2^62) (shifted left by one, its low bit set), or a closure
// (bits 1 and 0 are 10: the address of a lambda's template and the values
// put in, see core/machine/closure.h).  Such a value is only ever moved from register
// to register, never copied, and becomes a term, once, before anything
// else sees it.
inline bool reg_is_int(const cell* c) { return (reinterpret_cast<uintptr_t>(c) & 1) != 0; }
inline bool reg_is_closure(const cell* c) { return (reinterpret_cast<uintptr_t>(c) & 3) == 2; }
// An integer or a closure: not a cell.
inline bool reg_is_word(const cell* c) { return (reinterpret_cast<uintptr_t>(c) & 3) != 0; }
inline int64_t reg_int(const cell* c) { return static_cast<int64_t>(reinterpret_cast<uintptr_t>(c)) >> 1; }
// Whether the integer v fits a register's word.
inline bool reg_int_fits(int64_t v) { return v >= -(int64_t(1) << 62) && v < (int64_t(1) << 62); }
inline cell* reg_of_int(int64_t v) { return reinterpret_cast<cell*>((static_cast<uintptr_t>(v) << 1) | 1); }
// The numeral leaf of a small integer, annotated as the operators make
// theirs: one owned reference.
inline cell* reg_int_leaf(int64_t v) {
  cell* c = cell_leaf_int_annotated(v);
  cell_retain(c);
  return c;
}
// Drops a closure and the values it holds.
void reg_closure_free(cell* c);
__attribute__((always_inline)) inline void reg_release(cell* c) {
  if (reg_is_int(c)) return;  // the common case in loops: one test
  if (reg_is_closure(c)) return reg_closure_free(c);
  cell_release(c);
}
// Whether a register's value is final: a number or closure in the word is.
inline bool reg_is_final(const cell* c) { return reg_is_word(c) || value_is_final(c); }

// The registers of the code frames: a stack that grows by whole
// activations, new registers cleared.
//
// The helpers on the path of every call and return, here and in
// frame_stack, are always inline: the register machine's loop is larger
// than what the compiler would put them inline into by itself.
struct register_stack {
  cell** cells = nullptr;
  size_t used = 0, room = 0;

  size_t size() const { return used; }
  cell** data() { return cells; }
  cell*& operator[](size_t i) { return cells[i]; }
  // Grows to n registers (the new ones null) or shrinks to n, dropping the
  // references of the registers above without releasing them.
  // Slots past the top that may be written freely (they are not in use):
  // an activation clears its few registers with stores of fixed count.
  static constexpr size_t slack = 8;
  // Grows by n registers left as they are (the caller writes every one),
  // with `slack` more slots behind them.
  __attribute__((always_inline)) cell** extend(size_t n) {
    if (used + n + slack > room) grow(used + n + slack);
    cell** r = cells + used;
    used += n;
    return r;
  }
  __attribute__((always_inline)) void resize(size_t n) {
    if (n > room) grow(n);
    if (n > used) std::memset(cells + used, 0, (n - used) * sizeof(cell*));
    used = n;
  }
  // Shrinks to n registers (n at most size()), dropping the references of
  // the registers above without releasing them.
  void shrink(size_t n) { used = n; }
  // A large stack moves by remapping its pages rather than by copying them.
  // It doubles, but the room beyond n is only a speed-up: where it cannot
  // be had, the stack takes n registers, rounded up to a page.  Kept out of
  // line: it is rare, and the register machine's loop calls it.
  [[gnu::noinline]] void grow(size_t n) {
    size_t r = room ? room : 1024;
    while (r < n) r *= 2;
    void* q = platform_stack_try_grow(cells, room * sizeof(cell*), r * sizeof(cell*));
    if (!q) {
      r = (n + 511) & ~size_t(511);
      q = platform_stack_grow(cells, room * sizeof(cell*), r * sizeof(cell*));
    }
    cells = static_cast<cell**>(q);
    room = r;
  }
  register_stack() = default;
  register_stack(const register_stack&) = delete;
  register_stack& operator=(const register_stack&) = delete;
  ~register_stack() { platform_stack_free(cells, room * sizeof(cell*)); }
};

// How many chunks the frame stacks have taken, all told: a continuation n
// frames deep takes about n / frame_stack::chunk of them (a statistic for
// tests, which bound the depth of an evaluation by it).
inline uint64_t frame_chunks_taken = 0;

// The frames: a stack in chunks that never move, so that a deep evaluation
// grows it without copying what it holds.
class frame_stack {
 public:
  static constexpr size_t chunk = platform_chunk_size / sizeof(frame);

  bool empty() const { return count == 0; }
  size_t size() const { return count; }
  frame& back() { return *top; }
  // The frame right below the top one (there must be one).
  frame& below_back() { return count % chunk != 1 ? top[-1] : (*this)[count - 2]; }
  frame& operator[](size_t i) { return chunks[i / chunk][i % chunk]; }
  void push_back(frame&& f) {
    new (next_slot()) frame(static_cast<frame&&>(f));
  }
  // A new frame on top, its fields as given, the rest as a frame's defaults.
  __attribute__((always_inline)) frame& push_code(const vm_code* code, uint32_t base, bool isolated) {
    frame* t = new (next_slot()) frame();
    t->kind = frame_kind::code;
    t->isolated = isolated;
    t->base = base;
    t->code = code;
    return *t;
  }
  __attribute__((always_inline)) void pop_back() {
    top->~frame();
    --count;
    if (count % chunk != 0) --top;
    else top = count ? &(*this)[count - 1] : nullptr;
  }
  void clear() {
    while (count) pop_back();
  }
  // light: the first chunk is a light one (support/memory_regions.h), for
  // the stack of a nested evaluation, which usually stays small; it is
  // taken at once.
  explicit frame_stack(bool light = false) : light_first(light) {
    if (light) {
      chunks.push_back(static_cast<frame*>(platform_light_chunk_alloc()));
      ++frame_chunks_taken;
    }
  }
  frame_stack(const frame_stack&) = delete;
  frame_stack& operator=(const frame_stack&) = delete;
  ~frame_stack() {
    clear();
    for (size_t i = 0; i < chunks.size(); ++i) {
      if (i == 0 && light_first) platform_light_chunk_free(chunks[i]);
      else platform_chunk_free(chunks[i]);
    }
  }

 private:
  // The slot above the top, which becomes the top.
  __attribute__((always_inline)) frame* next_slot() {
    if (count % chunk != 0) {
      ++top;
    } else {
      size_t c = count / chunk;
      if (c == chunks.size()) {
        chunks.push_back(static_cast<frame*>(platform_chunk_alloc()));
        ++frame_chunks_taken;
      }
      top = chunks[c];
    }
    ++count;
    return top;
  }
  std::vector<frame*> chunks;
  size_t count = 0;
  frame* top = nullptr;
  bool light_first = false;
};

struct continuation {
  frame_stack frames;
  register_stack regs;

  bool empty() const { return frames.empty(); }
  // Drops every frame and register (a result that ends the run).
  void clear() {
    frames.clear();
    for (size_t i = 0; i < regs.size(); ++i) reg_release(regs[i]);
    regs.resize(0);
  }
  // nested: the continuation of an evaluation inside another.
  explicit continuation(bool nested = false) : frames(nested) {}
  continuation(const continuation&) = delete;
  continuation& operator=(const continuation&) = delete;
  ~continuation() { clear(); }
};
