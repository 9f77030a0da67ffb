#include "core/machine/vm.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/machine/closure.h"
#include "core/machine/compile.h"
#include "core/machine/lambda_template.h"
#include "core/machine/machine_state.h"
#include "core/machine/reduce.h"
#include "core/machine/subst.h"
#include "core/numbers/bits.h"
#include "core/numbers/fixed_arith.h"
#include "core/numbers/real.h"
#include "core/terms/definitions.h"
#include "core/terms/annotate.h"
#include "core/terms/cellmaps.h"
#include "core/terms/shared_leaf.h"
#include "core/values/cray.h"
#include "core/values/post.h"
#include "support/fdout.h"

// The activation helpers sit on the path of every call and return: they are
// put inline into the machine's loop, whose registers they share.
#define VM_INLINE inline __attribute__((always_inline))
// The paths off the loop's fast ones (built-in handlers, the reducer, the
// end of a run) stay out of it, so that it keeps its registers.
#define VM_COLD __attribute__((noinline))

namespace {

int enabled_state = -1;

// vm_enabled, asked at every call: the environment is read only the first
// time.
inline bool compiling() { return enabled_state > 0 || (enabled_state < 0 && vm_enabled()); }

const vm_small_op* small_ops = nullptr;
// Which of them the machine computes itself, by vm_fast from plus to diff:
// the comparisons are int_compare, answered from cmp_answers.
constexpr unsigned char int_compare = vm_int_magnitude_rem + 1;
unsigned char small_plain[vm_fast_diff + 1] = {vm_int_call, vm_int_call, vm_int_call, vm_int_call,
                                               vm_int_call, int_compare, int_compare, int_compare, int_compare};
// The comparisons' answers by the order of two small integers; whether
// they were handed over.
unsigned char cmp_answers[vm_fast_diff - vm_fast_less + 1] = {};
bool cmps_given = false;
vm_cork_op cork_op = nullptr;
handler cork_handler = nullptr;
vm_arith_op arith_op_fn = nullptr;
handler arith_handlers[vm_fast_less] = {};
vm_real_op real_ops[vm_fast_less] = {};

// Whether the operator's work may be asked for without its handler: its
// row still has the handler that the work stands for.
inline bool arith_direct(const builtin* row, int which) {
  return arith_op_fn && which >= 0 && which < vm_fast_less && row->fn == arith_handlers[which];
}

// The operator's work on a and b.  It gives a number, a byte string,
// bracket data, an array or Z, never a result that ends the run, so its
// callers do not test for one (the sanitizer build checks it).
inline value arith_answer(int which, value a, value b) {
  value out = arith_op_fn(which, std::move(a), std::move(b));
#ifdef VORN_SANITIZE
  CHECK_B(!value_ends_run(out.c));
#endif
  return out;
}


// ---- registers and operands ---------------------------------------------------

// A number or closure in a register's word (owned) as a cell.
cell* word_cell(cell* c) { return reg_is_int(c) ? reg_int_leaf(reg_int(c)) : closure_term(c); }

// An owned value (a register's content) as a cell.
VM_INLINE cell* as_cell(cell* c) { return reg_is_word(c) ? word_cell(c) : c; }

// The register's value as a cell, made a leaf (or the closure's term) in
// place if it was in the register's word: from then on every holder shares
// that cell.
VM_INLINE cell* reg_cell(cell** R, int r) {
  cell* c = R[r];
  if (reg_is_word(c)) R[r] = c = word_cell(c);
  return c;
}

// An owned integer result: kept in the register's word when it fits, else
// a leaf (whose numeral word peek_int reads as well).  The sanitizer build
// makes a leaf of any value that could be an address in the heap, so that
// its leak check still finds a block that a program holds only by its
// address (a leaf's numeral word is that address; a register's word is
// not).
VM_INLINE cell* int_result(int64_t v) {
#ifdef VORN_SANITIZE
  if (v >= 4096 && v < (int64_t(1) << 47)) return reg_int_leaf(v);
#endif
  return reg_int_fits(v) ? reg_of_int(v) : reg_int_leaf(v);
}

// The answer of the comparison `which` on two small integers, from the
// table handed over: the integers' order picks the bit.
VM_INLINE bool small_truth(int which, int64_t p, int64_t q) {
  int order = (p >= q) + (p > q);  // vm_order_less, _equal or _greater
  return (cmp_answers[which - vm_fast_less] >> order) & 1;
}

// The answer of the operator `which` on two small integers from the
// function handed over: an owned result, or null when only the built-in's
// general path knows (or nothing was handed over).
VM_COLD cell* small_call(int which, int64_t p, int64_t q) {
  int64_t r;
  return small_ops && small_ops[which](p, q, &r) ? int_result(r) : nullptr;
}

// The answer of an operator or comparison on two small integers, as the
// built-ins handed it over: an owned result, or null when only the
// built-in's general path knows (or nothing was handed over).
VM_INLINE cell* small_answer(int which, int64_t p, int64_t q) {
  int64_t r;
  bool overflow = true;
  switch (small_plain[which]) {
    // A small integer is never INT64_MIN (the numeral word's mark of no small
    // value), as the fixed operators require.
    case vm_int_add: overflow = !fixed_plus(p, q, &r); break;
    case vm_int_sub: overflow = !fixed_dash(p, q, &r); break;
    case vm_int_mul: overflow = !fixed_mult(p, q, &r); break;
    case vm_int_floor_div: overflow = !fixed_over(p, q, &r); break;
    case vm_int_magnitude_rem: overflow = !fixed_cent(p, q, &r); break;
    case vm_int_call: break;
    case int_compare: return cmps_given ? leaf_truth(small_truth(which, p, q)).take() : nullptr;
  }
  return overflow ? small_call(which, p, q) : int_result(r);
}

// A register's content or a leaf: its integer when it is a small one.
VM_INLINE bool small_int_of(const cell* c, int64_t* v) {
  if (reg_is_word(c)) {
    *v = reg_int(c);  // read only when it is an integer
    return reg_is_int(c);
  }
  return leaf_small_int(c, v);
}

cell* build_template(const vm_code* code, cell** R, int t) {
  const vm_template& tp = code->templates[static_cast<size_t>(t)];
  cell* vals[26];
  unsigned char letters[26];
  int n = 0;
  for (int32_t u : tp.regs) {
    letters[n] = static_cast<unsigned char>(u >> 16);
    vals[n] = reg_cell(R, u & vm_reg_mask);
    CHECK_B(vals[n] != nullptr);
    ++n;
  }
  value v = value_subst_many(value_of(tp.term.c), vals, letters, n);
  for (int32_t u : tp.regs) {
    if (u & vm_move_bit) {
      cell_release(R[u & vm_reg_mask]);
      R[u & vm_reg_mask] = nullptr;
    }
  }
  return v.take();
}

// A template operand's value, owned: a closure when it may be one (and
// closures are asked for), else the term built.
VM_COLD cell* fetch_template(const vm_code* code, cell** R, int t, bool closures) {
  if (closures && code->templates[static_cast<size_t>(t)].closure != 0)
    if (cell* w = closure_make(code, R, t)) return w;
  return build_template(code, R, t);
}

// The operand's value, owned: a last use of a register takes the register's
// content over (a number or closure stays in its word); any other use of a
// register shares its value as a cell.
VM_INLINE cell* fetch(const vm_code* code, cell** R, int32_t o, bool closures = true) {
  if (o < vm_const) {
    int r = o & vm_reg_mask;
    cell* c = R[r];
    CHECK_B(c != nullptr);
    if (o & vm_move_bit) {
      R[r] = nullptr;
      return c;
    }
    c = reg_cell(R, r);
    cell_retain(c);
    return c;
  }
  if (o & vm_tmpl) return fetch_template(code, R, o & vm_index_mask, closures);
  cell* c = code->consts[static_cast<size_t>(o & vm_index_mask)].c;
  cell_retain(c);
  return c;
}

// The same, an integer in a register's word copied as it is (it holds no
// reference), not made a leaf.
VM_INLINE cell* fetch_shared(const vm_code* code, cell** R, int32_t o) {
  if (o < vm_const && reg_is_int(R[o & vm_reg_mask])) {
    cell* c = R[o & vm_reg_mask];
    if (o & vm_move_bit) R[o & vm_reg_mask] = nullptr;
    return c;
  }
  return fetch(code, R, o);
}

// The same, always a cell.
inline cell* fetch_cell(const vm_code* code, cell** R, int32_t o) { return as_cell(fetch(code, R, o, false)); }

// The operand's integer when it is a small one (in a register's word or a
// numeral leaf), without using the operand up.  A constant's value noted
// when the code was compiled serves until a byte writer changes the text of
// any numeral leaf (it changes it for every holder, the code's constants
// included); from then on the leaf is read at every use.
VM_INLINE bool peek_int(const vm_code* code, cell** R, int32_t o, int64_t* v) {
  if (o < vm_const) return small_int_of(R[o & vm_reg_mask], v);
  if (o & vm_tmpl) return false;
  size_t k = static_cast<size_t>(o & vm_index_mask);
  if (numeral_texts_written == 0) {
    *v = code->const_ints[k];
    return *v != numeral_no_small;
  }
  return leaf_small_int(code->consts[k].c, v);
}

// The integer of an operand held without a cell: a register's word, or a
// constant's value noted at compile time (while no numeral text has been
// written).  A last use of such a register needs no release, only clearing.
VM_INLINE bool word_int(const vm_code* code, cell** R, int32_t o, int64_t* v) {
  if (o < vm_const) {
    cell* c = R[o & vm_reg_mask];
    *v = reg_int(c);
    return reg_is_int(c);
  }
  if ((o & vm_tmpl) || numeral_texts_written != 0) return false;
  *v = code->const_ints[static_cast<size_t>(o & vm_index_mask)];
  return *v != numeral_no_small;
}
VM_INLINE void clear_word(cell** R, int32_t o) {
  if (o < vm_const && (o & vm_move_bit)) R[o & vm_reg_mask] = nullptr;
}

// After a peek: a last use releases the register.
VM_INLINE void consume(cell** R, int32_t o) {
  if (o < vm_const && (o & vm_move_bit)) {
    reg_release(R[o & vm_reg_mask]);
    R[o & vm_reg_mask] = nullptr;
  }
}

// The two operands a and b of an instruction as small integers: read from
// words first (*words set, the loops' usual case), else peeked at in their
// leaves.  False when either is no small integer.
VM_INLINE bool int_operands(const vm_code* code, cell** R, int32_t a, int32_t b, int64_t* p, int64_t* q, bool* words) {
  *words = word_int(code, R, a, p) && word_int(code, R, b, q);
  return *words || (peek_int(code, R, a, p) && peek_int(code, R, b, q));
}

// The two integer operands of an instruction used up once it has its
// answer: words cleared when both were read from words, else released.
VM_INLINE void use_int_operands(cell** R, int32_t a, int32_t b, bool words) {
  if (words) {
    clear_word(R, a);
    clear_word(R, b);
  } else {
    consume(R, a);
    consume(R, b);
  }
}

// ---- reals ---------------------------------------------------------------------

// The operand's double when it is a real leaf.
inline bool peek_real(const vm_code* code, cell** R, int32_t o, double* x) {
  const cell* c;
  if (o < vm_const) {
    c = R[o & vm_reg_mask];
    if (reg_is_word(c)) return false;
  } else {
    if (o & vm_tmpl) return false;
    c = code->consts[static_cast<size_t>(o & vm_index_mask)].c;
  }
  if (!cell_is_leaf(c) || leaf_raw_bytes(c)[0] != tags::real) return false;
  std::memcpy(x, leaf_raw_bytes(c) + 1, 8);
  return true;
}

// Two operands of an operator as doubles: two reals, or a real and a small
// integer (its nearest double, as the operators promote it).
inline bool peek_real_operands(const vm_code* code, cell** R, int32_t a, int32_t b, double* x, double* y) {
  int64_t v;
  if (peek_real(code, R, a, x)) {
    if (peek_real(code, R, b, y)) return true;
    if (!peek_int(code, R, b, &v)) return false;
    *y = static_cast<double>(v);
    return true;
  }
  if (!peek_int(code, R, a, &v) || !peek_real(code, R, b, y)) return false;
  *x = static_cast<double>(v);
  return true;
}

// The owned real leaf of v for an operation on the operands a and b, which
// it uses up.  A real operand whose last use this is and that nothing else
// holds becomes the result: its bytes take the new double, as a new leaf
// would have held it, and no leaf is made or freed.
VM_INLINE cell* real_result(cell** R, int32_t a, int32_t b, double v) {
  for (int32_t o : {b, a}) {
    if (o >= vm_const || !(o & vm_move_bit)) continue;
    cell* c = R[o & vm_reg_mask];
    if (reg_is_word(c) || leaf_raw_bytes(c)[0] != tags::real || cell_count(c) != 1) continue;
    R[o & vm_reg_mask] = nullptr;
    consume(R, o == b ? a : b);
    std::memcpy(leaf_raw_bytes(c) + 1, &v, 8);
    return c;
  }
  consume(R, a);
  consume(R, b);
  return real_from_double(v).take();
}

// The last uses among the operands, without using the values.
void release_uses(const vm_code* code, cell** R, int32_t o) {
  if (o < vm_const) return consume(R, o);
  if (!(o & vm_tmpl)) return;
  for (int32_t u : code->templates[static_cast<size_t>(o & vm_index_mask)].regs) {
    if (u & vm_move_bit) {
      reg_release(R[u & vm_reg_mask]);
      R[u & vm_reg_mask] = nullptr;
    }
  }
}

value annotated_app(value f, cell* a) {
  return app_make_annotated(std::move(f), value(a));
}

// ---- globals -----------------------------------------------------------------

// The definitions entry of a global named by code, found again by name when
// the tables may have changed since.
VM_INLINE cellmap_node* global_node(const vm_global& g) {
  uint64_t gen = definitions_generation();
  if (g.gen != gen) {
    g.node = definitions_get().find(g.name);
    g.code = nullptr;
    g.gen = gen;
    g.resolved = false;
  }
  return g.node;
}

// Its compiled code for a call with n arguments, or null.
VM_INLINE const vm_code* global_code(const vm_global& g, int n) {
  cellmap_node* node = global_node(g);
  if (!g.resolved) {
    g.resolved = true;
    g.code = node && compiling() ? compile_definition(node->val.c) : nullptr;
  }
  return g.code && g.code->nparams == n ? g.code : nullptr;
}

// ---- activations -------------------------------------------------------------

// Copies n registers' worth of values.  Calls pass one to six arguments:
// those are copied one by one, not through a loop.
VM_INLINE void copy_values(cell** to, cell* const* from, int n) {
  switch (n) {
    case 6: to[5] = from[5]; [[fallthrough]];
    case 5: to[4] = from[4]; [[fallthrough]];
    case 4: to[3] = from[3]; [[fallthrough]];
    case 3: to[2] = from[2]; [[fallthrough]];
    case 2: to[1] = from[1]; [[fallthrough]];
    case 1: to[0] = from[0]; [[fallthrough]];
    case 0: return;
    default:
      for (int i = 0; i < n; ++i) to[i] = from[i];
  }
}

// The first registers of an activation: the arguments that the applied
// value held already (borrowed: a new reference each), then the new ones
// (owned).
VM_INLINE void put_arguments(cell** R, cell* const* pre, int npre, cell* const* args, int n) {
  for (int i = 0; i < npre; ++i) {
    cell_retain(pre[i]);
    R[i] = pre[i];
  }
  copy_values(R + npre, args, n);
}

// The registers of a new activation: its arguments, then empty registers.
VM_INLINE void place_arguments(cell** R, int nregs, cell* const* pre, int npre, cell* const* args, int n) {
  put_arguments(R, pre, npre, args, n);
  cell** rest = R + npre + n;
  // The stack's slack covers those past nregs.
  static_assert(register_stack::slack == 8);
  std::memset(rest, 0, 8 * sizeof(cell*));  // a few wide stores
  for (int i = npre + n + 8; i < nregs; ++i) R[i] = nullptr;
}

VM_INLINE void push_activation(continuation& k, const vm_code* code, cell* const* pre, int npre, cell* const* args,
                               int n, bool isolated) {
  k.frames.push_code(code, static_cast<uint32_t>(k.regs.size()), isolated);
  place_arguments(k.regs.extend(static_cast<size_t>(code->nregs)), code->nregs, pre, npre, args, n);
}

// An activation ends with every register empty: the compiler released each
// at its last use on every path.  The sanitizer build checks it.
void registers_end(continuation& k, size_t from) {
#ifdef VORN_SANITIZE
  for (size_t i = from; i < k.regs.size(); ++i) CHECK_B(k.regs[i] == nullptr);
#else
  (void)k;
  (void)from;
#endif
}

// ---- lists built front to back ------------------------------------------------

// Puts the owned value v in the hole of the list that frame hf builds.  The
// stand-in there is the list's J leaf: final and without letters, as is
// nearly every v (a call's forced value), which then leaves the annotation
// of the hole's cell as it was.  Otherwise the cell is annotated anew, and
// the cells above it, annotated while their rests were stand-ins, are marked
// stale (the frame's letter): nothing reads them until the list is whole,
// when list_annotated brings them up to date in one pass.
VM_COLD void hole_put_open(frame& hf, cell* v) {
  cell* last = hf.hole;
  app_replace_right(last, value(v));
  if (cell_mask(last) || cell_pending(last)) hf.letter = 1;
}

// The whole list of a hole frame whose cells are stale: each takes on the
// letters and the pending work of its rest, from the last cell up, as
// annotating the list at once would have given them (a cell's arity is
// its function part's, which stays as it was).
VM_COLD void list_annotated(cell* head, cell* last) {
  std::vector<cell*> cells;
  for (cell* c = head; c != last; c = cell_right(c)) cells.push_back(c);
  for (size_t i = cells.size(); i-- > 0;) {
    cell* c = cells[i];
    cell* rest = cell_right(c);
    cell_field_store(c, cell_field(c) | cell_mask(rest));
    if (!cell_is_zits_mark(rest) && cell_pending(rest)) c->header |= cell_pending_bit;
  }
}

VM_INLINE void hole_put(frame& hf, cell* v) {
  if (!value_is_final(v) || cell_mask(v) != 0) return hole_put_open(hf, v);
  auto* last = reinterpret_cast<app_cell*>(hf.hole);
  cell* stand_in = last->right;
  last->right = v;
  cell_release(stand_in);
}

// The list cell ((j h) r) for a tailcons on top of k, j and h owned: made
// with j standing in for r and hung in the hole of the list that the frame
// below the activation builds, or, when no such frame is there, put in a
// new one, which goes in below the activation.  The cell's rest is the hole.
void hang_cell(continuation& k, cell* j, cell* h) {
  // j stands in for the rest: final and without letters (the compiler made
  // sure), so that the cell's annotation holds once the rest is put in.
  cell_retain(j);
  value c(list_cell_make(j, h, j));
  cell* last = c.c;
  if (k.frames.size() >= 2 && k.frames.below_back().kind == frame_kind::hole) {
    frame& hf = k.frames.below_back();
    hole_put(hf, c.take());
    hf.hole = last;
    return;
  }
  frame act = std::move(k.frames.back());
  k.frames.pop_back();
  frame hf;
  hf.kind = frame_kind::hole;
  hf.f = std::move(c);
  hf.hole = last;
  k.frames.push_back(std::move(hf));
  k.frames.push_back(std::move(act));
}

// The activation above the hole frame on top of k gave the owned final value
// v: the list is whole.  True when the frame below is compiled code, which
// takes the list at once; false when the term machine goes on with it in x.
VM_COLD bool hole_filled(continuation& k, cell* v, value& x) {
  frame& hf = k.frames.back();
  hole_put(hf, as_cell(v));
  if (hf.letter) list_annotated(hf.f.c, hf.hole);
  cell* list = hf.f.take();
  k.frames.pop_back();
  if (!k.frames.empty()) {
    frame& below = k.frames.back();
    if (below.kind == frame_kind::code) {
      k.regs[below.base + static_cast<uint32_t>(below.dst)] = list;
      return true;
    }
    if (below.kind == frame_kind::hole) return hole_filled(k, list, x);
  }
  x = value(list);
  return false;
}

// The top activation ends with the owned value v.  True when the activation
// below is compiled code that takes v at once (it waits for a call's result,
// which may be any term, or v is final); false when the term machine goes on
// with v in x.
VM_INLINE bool leave(continuation& k, cell* v, value& x) {
  size_t base = k.frames.back().base;
  registers_end(k, base);
  k.regs.shrink(base);
  k.frames.pop_back();
  if (!k.frames.empty()) {
    frame& below = k.frames.back();
    if (below.kind == frame_kind::code && (below.letter || reg_is_final(v))) {
      k.regs[below.base + static_cast<uint32_t>(below.dst)] = v;
      return true;
    }
    if (below.kind == frame_kind::hole && reg_is_final(v)) return hole_filled(k, v, x);
  }
  x = value(as_cell(v));
  return false;
}

// The activation on top replaces itself by a new one of code with args.
VM_INLINE void replace_activation(continuation& k, const vm_code* code, cell* const* pre, int npre,
                                  cell* const* args, int n) {
  frame& f = k.frames.back();
  registers_end(k, f.base);
  f.code = code;
  f.pc = 0;
  size_t had = k.regs.size() - f.base;
  size_t want = static_cast<size_t>(code->nregs);
  if (want > had) {
    k.regs.shrink(f.base);
    place_arguments(k.regs.extend(want), code->nregs, pre, npre, args, n);
    return;
  }
  // The registers it keeps are empty already (a loop calling itself keeps
  // them all): only the arguments are put in.
  k.regs.shrink(f.base + want);
  put_arguments(k.regs.data() + f.base, pre, npre, args, n);
}

// What the reducer makes of the saturated application (head args...): its
// reduct, which may be any term.  Sets *ends when the run ends with it.
value reduce_application(value head, cell* const* args, int n, bool* ends) {
  bool lambda_many = n > 1 && value_form(head.c) == form::lambda;
  value x = std::move(head);
  for (int i = 0; i < n; ++i) x = annotated_app(std::move(x), args[i]);
  value_annotate(x.c);
  // A lambda given more than one argument at once (its template's code
  // refused it): the term machine applies it to them one by one.
  if (cell_is_zits_mark(x.c) || cell_arity(x.c) != 0 || lambda_many) {
    *ends = false;
    return x;
  }
  reduct r = eval_reduce(std::move(x));
  *ends = r.drop;
  return std::move(r.next);
}

// What a final callable value f does when applied to n more arguments, as
// the instruction's site last found it: the compiled code of a global's
// definition or of a closed lambda, or a built-in; the arguments that f
// holds already (borrowed).
struct value_callee {
  const vm_code* code = nullptr;
  const builtin* row = nullptr;
  int which = -1;
  int npre = 0;
  cell* pre[reduce_max_args];
};

// The site's lambda or definition found anew: kept off callee_of's path,
// which a call of the same callee as last time takes.
VM_COLD void site_of_lambda(cell* f, int n, vm_site& site, bool handed_on) {
  bool kept;
  const vm_code* code = compile_lambda(f, n, &kept, handed_on);
  // An answer that may change is not remembered: the next call asks again.
  site = kept ? vm_site{f, code, nullptr, -1} : vm_site{};
}
VM_COLD void site_of_definition(cell* def, vm_site& site) { site = {def, compile_definition(def), nullptr, -1}; }

// args_final: the arguments are final values, so that a combinator's
// code (K, B, ...), which takes its arguments as they are, may run on them.
bool callee_of(cell* f, int n, vm_site& site, value_callee& out, bool args_final, bool code_only = false,
               bool templates = true) {
  if (!compiling()) return false;
  // The lambda that this site found last, called again.
  if (f == site.key && site.code && site.code->nparams == n && value_form(f) == form::lambda) {
    out.code = site.code;
    out.npre = 0;
    return true;
  }
  cell* h;
  int m = app_args(f, out.pre, reduce_max_args, &h);
  if (m < 0 || !cell_is_leaf(h)) return false;
  bool lambda = cell_is_one_byte_leaf(h, tags::lambda);
  if (lambda) {
    if (m != 2) return false;
    // An open lambda of compiled code with its letters put in: the
    // template's code, its letters' values first.
    if (const vm_code* code = templates ? lambda_template_code(f, n, out.pre, &out.npre) : nullptr) {
      out.code = code;
      return true;
    }
    // Compiled code hands a call of more than one argument without code on
    // to the term machine (reduce_application), which asks again for it
    // with one; a call of one it reduces at once, as the term machine's own
    // request (code_only) does.
    if (site.key != f || !site.code || site.code->nparams != n) site_of_lambda(f, n, site, !code_only && n > 1);
    m = 0;  // a lambda's parts are its binder and body, no arguments
  } else {
    if (!head_is_name(h) || (!args_final && head_is_affine(h))) return false;
    head_entry e = look_up_head(h);
    if (e.row) {
      if (code_only) return false;
      if (site.row != e.row) site = {nullptr, nullptr, e.row, vm_fast_of(leaf_text(value_of(h)))};
    } else {
      if (!e.def) return false;
      cell* def = e.def->val.c;
      if (site.key != def) site_of_definition(def, site);
    }
  }
  if (m + n > reduce_max_args) return false;
  if (site.row && !lambda) {
    out.row = site.row;
    out.which = site.which;
  } else if (site.code && site.code->nparams == m + n) {
    out.code = site.code;
  } else {
    return false;
  }
  out.npre = m;
  return true;
}

// A non-empty array applied to a small integer: the answer of the reducer's
// array head, without the application made for it (an owned result, which
// takes the integer's register over); null for any other call.
cell* array_index(const cell* f, cell* a) {
  int64_t i;
  if (!cell_is_leaf(f) || leaf_tag(f) != tags::cray || cell_field(f) == 0) return nullptr;
  if (!small_int_of(a, &i)) return nullptr;
  value r = reduce_array_index(f, i);
  reg_release(a);
  return r.take();
}

// A result that ends the run (a raised error, a memo mark): every frame is
// dropped and the run ends with it.
VM_COLD void end_run(continuation& k, value& x, cell* res) {
  k.clear();
  x = value(res);
}

cell* call_direct(direct_handler fn, const vm_code* code, cell** R, const int32_t* o, int n);

// A built-in that reaches outside the process or writes through addresses
// keeps its direct form apart (core/terms/builtin_map.h), so that the way
// to the others' tests nothing more: its answer on the n operands o, as
// call_direct gives it, after what builtin_invoke does first for such a
// built-in; null when it has none or call_direct has no answer.
VM_COLD cell* call_apart(const builtin* row, const vm_code* code, cell** R, const int32_t* o, int n) {
  direct_handler fn = builtin_direct_apart(row);
  if (!fn) return nullptr;
  builtin_call_begins(row);
  return call_direct(fn, code, R, o, n);
}

// The built-in's handler on the application of its name leaf to the n
// operands o: the handler's result.  The application made for a handler is
// not annotated: handlers read only its spine, and the machine annotates
// any part that reaches it.  (Its parameters all travel in registers: one
// more, on the stack, would cost the machine's loop its frame register.)
VM_COLD value call_handler(const vm_builtin& b, const vm_code* code, cell** R, const int32_t* o, int n) {
  cell* args[reduce_max_args];  // the operands' cells, for the handler's call
  value app = b.leaf;
  for (int i = 0; i < n; ++i) {
    args[i] = fetch_cell(code, R, o[i]);
    app = app_make(std::move(app), value(args[i]));
  }
  return builtin_invoke(b.row, std::move(app), args, n);
}

// cork x i v on a small position i (operands o): the handler's work,
// without the application.  The value is changed in place exactly when the
// handler would find it unshared: the call holds the only reference
// (direct_holders), where the handler would see handler_holders.
// An unshared array written inside its bounds, the loop's usual case, has
// its slot changed here.
VM_COLD value cork_direct(const vm_code* code, cell** R, const int32_t* o, int64_t i) {
  cell* x = fetch_cell(code, R, o[0]);
  consume(R, o[1]);
  cell* v = fetch_cell(code, R, o[2]);
  bool in_place = leaf_unshared(x, direct_holders);
  if (in_place && leaf_tag(x) == tags::cray && static_cast<uint64_t>(i) < cell_field(x)) {
    cray_put(x, i, v);
    return value(x);
  }
  value xv(x), vv(v);
  return cork_op(xv, value_kind(x), i, vv, in_place);
}

// A built-in's direct form (core/terms/builtin_map.h) on the n operands o:
// its answer, owned, with the operands' last uses released; null, with
// nothing used, when it has none or an operand is a template.  A number in
// a register's word is handed over as it is, not made a leaf.  The
// interrupt is tested before and after, as for every built-in call.
cell* call_direct(direct_handler fn, const vm_code* code, cell** R, const int32_t* o, int n) {
  direct_arg a[reduce_max_args];
  for (int i = 0; i < n; ++i) {
    int32_t x = o[i];
    if (x >= vm_const) {
      if (x & vm_tmpl) return nullptr;
      a[i] = {code->consts[static_cast<size_t>(x & vm_index_mask)].c, 0};
      continue;
    }
    cell* c = R[x & vm_reg_mask];
    a[i] = reg_is_int(c) ? direct_arg{nullptr, reg_int(c)} : direct_arg{reg_cell(R, x & vm_reg_mask), 0};
  }
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  direct_arg out;
  if (!fn(a, &out)) return nullptr;
  for (int i = 0; i < n; ++i) consume(R, o[i]);
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  return out.c ? const_cast<cell*>(out.c) : int_result(out.n);
}

// A built-in given by value (the callee's row; the arguments it holds
// already, then the n new ones) applied: the operator's answer on two small
// integers, its work without the application, or its handler on the
// application that the reducer would get.  An owned result.
cell* call_builtin_value(const value_callee& callee, value head, cell** args, int n, bool* ends) {
  int all_n = callee.npre + n;
  if (all_n == 2 && vm_fast_is_binary(callee.which)) {
    cell* a = callee.npre ? callee.pre[0] : args[0];
    cell* b = args[n - 1];
    int64_t p, q;
    if (small_int_of(a, &p) && small_int_of(b, &q)) {
      if (cell* res = small_answer(callee.which, p, q)) {
        for (int i = 0; i < n; ++i) reg_release(args[i]);
        return res;
      }
    }
    if (arith_direct(callee.row, callee.which)) {
      value x = callee.npre ? value_of(callee.pre[0]) : value(as_cell(args[0]));
      value y(as_cell(args[n - 1]));
      *ends = false;
      return arith_answer(callee.which, std::move(x), std::move(y)).take();
    }
  }
  value app = std::move(head);
  cell* all[reduce_max_args];
  for (int i = 0; i < callee.npre; ++i) all[i] = callee.pre[i];
  for (int i = 0; i < n; ++i) {
    all[callee.npre + i] = args[i] = as_cell(args[i]);
    app = app_make(std::move(app), value(args[i]));
  }
  return builtin_call(callee.row, std::move(app), all, all_n, ends).take();
}

// A call with no compiled code to run: a built-in's, or the reducer's
// result on the application.  An owned result; *ends set when the run ends
// with it.
cell* call_without_code(const value_callee& callee, value head, cell** args, int n, bool* ends) {
  if (callee.row) return call_builtin_value(callee, std::move(head), args, n, ends);
  for (int i = 0; i < n; ++i) args[i] = as_cell(args[i]);
  return reduce_application(std::move(head), args, n, ends).take();
}

// Whether the value may be a prelude combinator or its partial application
// (its head a one-byte capital), which a call given final values runs
// through the combinator's own code.
VM_COLD bool may_be_combinator(const cell* f) {
  if (reg_is_word(f)) return false;
  int depth = 0;
  while (!cell_is_leaf(f)) {
    if (cell_is_zits_mark(f) || ++depth > reduce_max_args) return false;
    f = cell_left(f);
  }
  unsigned t = leaf_raw_bytes(f)[0];
  return t - 'A' <= 25u && leaf_raw_bytes(f)[1] == 0;
}

// ---- the instructions' work, put inline into the loop --------------------------

// global: the definition when it is final, else the name leaf (owned).
VM_INLINE cell* global_value(const vm_global& g) {
  cellmap_node* node = global_node(g);
  cell* d = node ? node->val.c : nullptr;
  if (!d || !value_is_final(d) || leaf_tag(d) == tags::memo) d = g.leaf.c;
  cell_retain(d);
  return d;
}

// build of ((j h) t) with a constant j: a list cell or pair made at once
// when j is a leaf (owned).
VM_COLD cell* build_cell(const vm_code* code, cell** R, const int32_t* o) {
  cell* j = fetch_cell(code, R, o[0]);
  cell* h = fetch_cell(code, R, o[1]);
  cell* t = fetch_cell(code, R, o[2]);
  if (cell_is_leaf(j)) return list_cell_make(j, h, t);
  return annotated_app(annotated_app(value(j), h), t).take();
}

// build: ((o1 o2) .. on), annotated (owned).
VM_INLINE cell* build_operands(const vm_code* code, cell** R, const int32_t* o, int n) {
  // A list cell or pair of a leaf head, J h t or V a b, the loops' usual
  // case: made at once.
  if (n == 3 && o[0] >= vm_const && !(o[0] & vm_tmpl)) return build_cell(code, R, o);
  value v(fetch_cell(code, R, o[0]));
  for (int i = 1; i < n; ++i) v = annotated_app(std::move(v), fetch_cell(code, R, o[i]));
  return v.take();
}

// The two parts of the list cell or pair in operand f into registers dh
// and dt, f used.  The last use of a cell that nothing else holds hands its
// parts over with their references, and its two applications are freed at
// once, without the general walk that frees a term.
VM_INLINE void take_parts(cell** R, int32_t dh, int32_t dt, int32_t f) {
  cell* v = R[f & vm_reg_mask];
  cell* inner = cell_left(v);
  cell* h = cell_right(inner);
  cell* t = cell_right(v);
  if (f < vm_const && (f & vm_move_bit) && cell_count(v) == 1 && cell_count(inner) == 1) {
    R[f & vm_reg_mask] = nullptr;
    cell* j = cell_left(inner);
    cell_app_dispose(inner);
    cell_app_dispose(v);
    cell_release(j);
  } else {
    cell_retain(h);
    cell_retain(t);
    consume(R, f);
  }
  R[dh] = h;
  R[dt] = t;
}

// Whether one of the n operands o is a leaf that a writer may change in
// place (a byte string, an array, bracket data), or a template, which the
// code does not look into.
VM_INLINE bool any_writable(const vm_code* code, cell** R, const int32_t* o, int n) {
  for (int i = 0; i < n; ++i) {
    const cell* c;
    if (o[i] < vm_const) {
      c = R[o[i] & vm_reg_mask];
      if (reg_is_word(c)) continue;
    } else if (o[i] & vm_tmpl) {
      return true;
    } else {
      c = code->consts[static_cast<size_t>(o[i] & vm_index_mask)].c;
    }
    unsigned t = leaf_tag(c);
    if (t == tags::post || t == tags::cray || t == tags::bracket) return true;
  }
  return false;
}

// select f Lk Lh Lj Lv Lo: the target for the value v of f.
VM_INLINE int32_t select_target(cell* v, const int32_t* ip) {
  if (reg_is_word(v)) return ip[6];
  if (cell_is_leaf(v)) {
    if (cell_is_one_byte_leaf(v, tags::yes)) return ip[2];
    if (cell_is_one_byte_leaf(v, tags::no)) return ip[3];
    return ip[6];
  }
  if (cell_is_zits_mark(v) || cell_is_leaf(cell_left(v))) return ip[6];
  const cell* h = cell_left(cell_left(v));
  if (cell_is_one_byte_leaf(h, tags::list)) return ip[4];
  if (cell_is_one_byte_leaf(h, tags::pair)) return ip[5];
  return ip[6];
}

// Whether the final value v, applied to n terms, takes them all before it
// does any work: a lambda with n binders or more, between whose
// substitutions only the evaluations of the terms come, left to right as
// the term machine makes them.  Then compiled code may evaluate the n terms
// first and call v with all of them.
VM_COLD bool takes_all(cell* v, int n) {
  if (value_form(v) != form::lambda) return false;
  int depth = 0;
  for (cell* b = v; depth < n && value_form(b) == form::lambda; b = cell_right(b)) ++depth;
  return depth >= n;
}

// numpair dh dt f Ly Ln: for a number f, the first bit and the number of
// the other bits, as the term machine gives them for f applied to an
// argument, both final, and the target Ly; Ln for anything else.  Those of
// a number whose bit list a word holds are made from that word, and an
// integer rest stays in a register's word.
VM_COLD int32_t number_unpair(cell** R, const int32_t* ip) {
  int32_t o = ip[3];
  cell* v = R[o & vm_reg_mask];
  if (!reg_is_int(v) && (reg_is_word(v) || !tag_is_digit(leaf_tag(v)))) return ip[5];
  uint64_t n;
  int64_t rest;
  cell *h, *t;
  if (reg_is_int(v) ? int_small_bits(reg_int(v), &n) : numeral_small_bits(v, &n)) {
    h = leaf_of_tag((n & 1) ? tags::yes : tags::no).take();
    n >>= 1;
    t = small_bits_int(n, &rest) ? int_result(rest) : small_bits_value(n).take();
  } else {
    v = reg_cell(R, o & vm_reg_mask);
    h = numeral_leaf_head(v).take();
    t = numeral_leaf_tail(v).take();
  }
  R[ip[1]] = h;
  R[ip[2]] = t;
  return ip[4];
}

// dispatch f n Lc Lv Lo sc sv: the target for the value v of f.
VM_INLINE int32_t dispatch_target(const vm_code* code, cell* v, const int32_t* ip) {
  int n = ip[2] & vm_dispatch_count;
  // The lambda that the call at Lc or Lv found last (the tables hold it, so
  // an equal pointer is the same cell): final, callable, of arity one.
  const vm_site& site = code->sites[static_cast<size_t>(ip[n == 1 ? 6 : 7])];
  if (v == site.key && site.code) return ip[n == 1 ? 3 : 4];
  // A lambda that its template's code runs with all n arguments at once.
  if (n > 1 && ip[3] != ip[5] && !reg_is_int(v) && !cell_is_leaf(v) && !cell_is_zits_mark(v) &&
      value_form(v) == form::lambda && lambda_template_takes(v, n))
    return ip[3];
  if (!reg_is_int(v) && value_is_final(v)) {
    if (head_takes_call(v)) {
      int64_t e = value_arity(v);
      if (e == n) return ip[3];
      if (n > 1) {
        // A lambda that the call at Lc found last, which takes all n at once.
        const vm_site& all = code->sites[static_cast<size_t>(ip[6])];
        if (v == all.key && all.code && all.code->nparams == n) return ip[3];
        if (e < n && ip[3] != ip[5] && takes_all(v, n)) return ip[3];
        if (e == 1) return ip[4];
      }
    } else if ((ip[2] & vm_dispatch_final) && may_be_combinator(v)) {
      // Arguments that are all final make no difference to a combinator
      // (K, V, C, ...), which takes them unevaluated: the call reduces it
      // at once.
      return ip[3];
    }
  }
  return ip[5];
}

// The callee of a call instruction at ip (a global by name, or the value
// head): its code or built-in in callee; or, for an array indexed by a small
// integer, the answer at once (owned; null otherwise).  A global without
// code leaves its name leaf in head, for the reducer.
VM_INLINE cell* find_callee(const vm_code* code, const int32_t* ip, bool by_value, value& head, cell** args, int n,
                            value_callee& callee) {
  if (by_value) {
    if (n == 1)
      if (cell* res = array_index(head.c, args[0])) return res;
    callee_of(head.c, n, code->sites[static_cast<size_t>(ip[5])], callee, true);
    return nullptr;
  }
  const vm_global& g = code->globals[static_cast<size_t>(ip[4])];
  callee.code = global_code(g, n);
  if (!callee.code) head = g.leaf;
  return nullptr;
}

// A closure (*w, owned) called with the n arguments in args: when its
// template's code takes n arguments, that code in callee and the closure's
// values put before the arguments, and the count of all; otherwise *w
// becomes the closure's term, for the general path.
VM_COLD int closure_callee(cell** w, cell** args, int n, value_callee& callee) {
  const vm_code* c = closure_code(*w, n);
  if (!c) {
    *w = closure_term(*w);
    return n;
  }
  cell* vals[reduce_max_args];
  int m = closure_values(*w, vals);
  for (int i = n; i-- > 0;) args[m + i] = args[i];
  for (int i = 0; i < m; ++i) args[i] = vals[i];
  callee.code = c;
  callee.npre = 0;
  return m + n;
}

// The step budget ran out (tests and fuzzing set one): the evaluation ends
// with Z, as the term machine's does.
void budget_spent(continuation& k, value& x) {
  lambda_template_forget_answer();
  k.clear();
  x = leaf_failure();
}

// A call (tailcall or tailcons) whose global g still means this code and
// whose n operands are all its parameters.
VM_INLINE bool calls_itself(const vm_code* code, const int32_t* ip) {
  const vm_global& g = code->globals[static_cast<size_t>(ip[4])];
  return g.code == code && g.gen == definitions_generation() && ip[3] == code->nparams;
}

// The activation on top of k, whose registers are R, starts its code again
// with the n owned args as its first registers (the others are empty
// already), as replacing it by a new activation of the same code would do.
VM_INLINE void restart_activation(continuation& k, cell** R, cell* const* args, int n) {
  registers_end(k, k.frames.back().base);
  copy_values(R, args, n);
}

// tailcall -1 0 n g -1 o1..on of the function itself: its activation starts
// again with the operands.  False, with nothing done, for any other call.
VM_INLINE bool tail_self(continuation& k, const vm_code* code, cell** R, const int32_t* ip) {
  if (!calls_itself(code, ip)) return false;
  int n = ip[3];
  const int32_t* o = ip + 6;
  cell* args[reduce_max_args];
  for (int i = 0; i < n; ++i) args[i] = fetch(code, R, o[i]);
  restart_activation(k, R, args, n);
  return true;
}

// ---- instructions that loops seldom run, kept out of the machine's loop ----

// fresh d c: a new byte string with the constant's bytes.
VM_COLD void fresh_instruction(const vm_code* code, cell** R, const int32_t* ip) {
  const unsigned char* bytes;
  int64_t size = post_view(code->consts[static_cast<size_t>(ip[2] & vm_index_mask)], &bytes);
  R[ip[1]] = post_from_bytes(bytes, size).take();
}

// keep d m n o1..on: the operands are registers (the parts) and constants.
VM_COLD void keep_instruction(const vm_code* code, cell** R, const int32_t* ip) {
  int n = ip[3];
  const int32_t* o = ip + 4;
  if (!ip[2] && !any_writable(code, R, o, n)) {
    R[ip[1]] = nullptr;
    return;
  }
  int32_t taken[reduce_max_args] = {};
  for (int i = 0; i < n; ++i) taken[i] = o[i] < vm_const ? o[i] | vm_move_bit : o[i];
  R[ip[1]] = build_operands(code, R, taken, n);
}

// part d w f a b: as parts, one part.
VM_COLD void part_instruction(const vm_code* code, cell** R, const int32_t* ip) {
  int32_t chosen = ip[2] == 1 ? ip[4] : ip[5];
  int32_t other = ip[2] == 1 ? ip[5] : ip[4];
  cell* v = R[ip[3] & vm_reg_mask];
  if (v) {
    release_uses(code, R, ip[4]);
    release_uses(code, R, ip[5]);
    cell* p = ip[2] == 1 ? cell_right(cell_left(v)) : cell_right(v);
    cell_retain(p);
    consume(R, ip[3]);
    R[ip[1]] = p;
  } else {
    consume(R, ip[3]);
    release_uses(code, R, other);
    R[ip[1]] = fetch_shared(code, R, chosen);
  }
}

// parts dh dt f a b; the operands are read and used first, as dh and dt
// may take the registers of their last uses.
VM_COLD void parts_instruction(const vm_code* code, cell** R, const int32_t* ip) {
  if (R[ip[3] & vm_reg_mask]) {
    release_uses(code, R, ip[4]);
    release_uses(code, R, ip[5]);
    take_parts(R, ip[1], ip[2], ip[3]);
  } else {
    consume(R, ip[3]);
    cell* a = fetch_shared(code, R, ip[4]);
    cell* b = fetch_shared(code, R, ip[5]);
    R[ip[1]] = a;
    R[ip[2]] = b;
  }
}

// callf and tailcallf at ip, in the activation F whose registers are R:
// true when the activation starts again (the code calls itself in its
// tail), else the activation to run is on top of k.
VM_COLD bool function_call(continuation& k, const vm_code* code, cell** R, const int32_t* ip, const int32_t* ops,
                           frame* F) {
  bool tail = ip[0] == op_tailcallf;
  int n = ip[3];
  const int32_t* o = ip + 6;
  const vm_code* target = ip[4] < 0 ? code : code->functions[static_cast<size_t>(ip[4])];
  cell* args[vm_callf_max_operands];
  for (int i = 0; i < n; ++i) args[i] = fetch(code, R, o[i]);
  if (tail && target == code) {
    restart_activation(k, R, args, n);
    return true;
  }
  if (tail) {
    replace_activation(k, target, nullptr, 0, args, n);
    return false;
  }
  F->pc = static_cast<int32_t>(o + n - ops);
  F->dst = ip[1];
  F->letter = ip[2] != call_forced ? 1 : 0;
  push_activation(k, target, nullptr, 0, args, n, ip[2] != call_waiting);
  return false;
}

// Runs the activation on top of k until the term machine must go on: x and
// k then hold its next state.
void run(continuation& k, value& x) {
  frame* F;
  const vm_code* code;
  const int32_t* ops;
  int32_t pc;
  cell** R;
  auto load = [&]() {
    F = &k.frames.back();
    code = F->code;
    ops = code->ops.data();
    pc = F->pc;
    R = k.regs.data() + F->base;
  };
  // Suspends the activation at pc + len, waiting for a value in register d.
  auto suspend = [&](int32_t next, int32_t d, bool takes_any) {
    F->pc = next;
    F->dst = d;
    F->letter = takes_any ? 1 : 0;
  };
  cell* args[reduce_max_args + 1];
  const int32_t* ip;  // the instruction at pc
  // The four call instructions: one body, put inline at each with its own
  // constants, so that none tests at run time which of them it is.  True
  // when the run stops (x and k then hold the machine's next state); false
  // when it goes on at dispatch.
  auto call = [&](bool tail, bool by_value) __attribute__((always_inline)) -> bool {
    // op d iso n x s o1..on: x a global (call) or the operand of the value
    // applied (callv), s its site
    if (eval_poll()) {
      budget_spent(k, x);
      return true;
    }
    // A loop: the function calls itself in its tail, the activation stays.
    if (tail && !by_value && tail_self(k, code, R, ip)) {
      pc = 0;
      return false;
    }
    int32_t d = ip[1];
    bool iso = tail ? F->isolated : ip[2] != call_waiting;
    bool forced = ip[2] == call_forced;
    int n = ip[3];
    const int32_t* o = ip + 6;
    int32_t next = static_cast<int32_t>(o + n - ops);
    value head;
    cell* hw = by_value ? fetch(code, R, ip[4]) : nullptr;
    for (int i = 0; i < n; ++i) args[i] = fetch(code, R, o[i]);
    value_callee callee;
    int all = n;  // the activation's arguments
    if (by_value && reg_is_closure(hw)) all = closure_callee(&hw, args, n, callee);
    // the result, when there is no activation to run
    cell* res = nullptr;
    if (!callee.code) {
      if (by_value) head = value(as_cell(hw));
      res = find_callee(code, ip, by_value, head, args, n, callee);
    }
    if (callee.code) {
      if (tail) {
        replace_activation(k, callee.code, callee.pre, callee.npre, args, all);
      } else {
        suspend(next, d, !forced);
        push_activation(k, callee.code, callee.pre, callee.npre, args, all, iso);
      }
      head = value();
      load();
      return false;
    }
    bool ends = false;
    if (!res) res = call_without_code(callee, std::move(head), args, n, &ends);
    if (ends) {
      end_run(k, x, res);
      return true;
    }
    if (tail) {
      if (!leave(k, res, x)) return true;
      load();
      return false;
    }
    if (forced && !reg_is_final(res)) {
      suspend(next, d, false);
      x = value(res);
      return true;
    }
    R[d] = res;
    pc = next;
    return false;
  };
  // add, sub and mul d b o1 o2 on two small integers whose exact result
  // fits: the result at once (plain_done).  Two small integers whose result
  // does not fit go to fastop (plain_overflow), anything else to fastop's
  // other operands (plain_other), past the small integers' test.
  enum plain_outcome { plain_done, plain_overflow, plain_other };
  auto plain_op = [&](vm_int_op op) __attribute__((always_inline)) -> plain_outcome {
    int64_t p, q, r;
    // Integers held without cells, the loops' usual case, need no release.
    bool words;
    if (!int_operands(code, R, ip[3], ip[4], &p, &q, &words)) return plain_other;
    bool fits = op == vm_int_add   ? fixed_plus(p, q, &r)
                : op == vm_int_sub ? fixed_dash(p, q, &r)
                                   : fixed_mult(p, q, &r);
    if (!fits) return plain_overflow;
    use_int_operands(R, ip[3], ip[4], words);
    R[ip[1]] = int_result(r);
    pc += 5;
    return plain_done;
  };
  // jlt, jge, jeq and jne b o1 o2 Lk Lh d Lo on two small integers: the
  // jump at once (true); anything else goes to cmpj.
  auto int_jump = [&](vm_opcode op) __attribute__((always_inline)) -> bool {
    int64_t p, q;
    bool words;
    if (!int_operands(code, R, ip[2], ip[3], &p, &q, &words)) return false;
    bool t = op == op_jlt ? p < q : op == op_jge ? p >= q : op == op_jeq ? p == q : p != q;
    use_int_operands(R, ip[2], ip[3], words);
    pc = t ? ip[4] : ip[5];
    return true;
  };
  load();
  static void* const labels[] = {
#define VM_OPCODE_LABEL(name, fields) &&do_##name,
      VM_OPCODES(VM_OPCODE_LABEL)
#undef VM_OPCODE_LABEL
  };
  // Each instruction goes to the next by its own jump (labels as values), so
  // that the processor predicts each from its own history.
#define NEXT             \
  do {                   \
    ip = ops + pc;       \
    goto* labels[ip[0]]; \
  } while (0)
  static_assert(sizeof labels / sizeof labels[0] == op_count, "a label for every instruction");
  // Instructions that hold values of their own leave through dispatch, so
  // that those are released: a computed jump out of a block runs no
  // destructor.
dispatch:
  NEXT;
do_ret: {
  cell* v = fetch(code, R, ip[1]);
  if (!leave(k, v, x)) return;
  load();
  NEXT;
}
do_move: {
  cell* v = fetch(code, R, ip[2]);  // first: the source may share the register
  reg_release(R[ip[1]]);
  R[ip[1]] = v;
  pc += 3;
  NEXT;
}
do_fresh:
  fresh_instruction(code, R, ip);
  pc += 3;
  goto dispatch;
do_global:
  R[ip[1]] = global_value(code->globals[static_cast<size_t>(ip[2])]);
  pc += 3;
  NEXT;
do_force: {
  // force n r1..rn: each in turn; one that is not final goes to the machine,
  // and the instruction runs again once its value is there.
  int n = ip[1];
  for (int i = 0; i < n; ++i) {
    cell* v = R[ip[2 + i]];
    if (reg_is_final(v)) continue;
    suspend(pc, ip[2 + i], false);
    R[ip[2 + i]] = nullptr;
    x = value(v);
    return;
  }
  pc += 2 + n;
  NEXT;
}
do_build:
  R[ip[1]] = build_operands(code, R, ip + 3, ip[2]);
  pc += 3 + ip[2];
  NEXT;
do_keep:
  keep_instruction(code, R, ip);
  pc += 4 + ip[3];
  goto dispatch;
do_part:
  part_instruction(code, R, ip);
  pc += 6;
  goto dispatch;
do_parts:
  parts_instruction(code, R, ip);
  pc += 6;
  goto dispatch;
do_call:
  if (call(false, false)) return;
  goto dispatch;
do_tailcall:
  if (call(true, false)) return;
  goto dispatch;
do_callv:
  if (call(false, true)) return;
  goto dispatch;
do_tailcallv:
  if (call(true, true)) return;
  goto dispatch;
do_callf:
do_tailcallf:
  // callf d iso n f -1 o1..on: the function f (the code itself for -1) on
  // the operands, in a new activation or, in the tail, in this one
  if (eval_poll()) return budget_spent(k, x);
  if (function_call(k, code, R, ip, ops, F)) {
    pc = 0;
    goto dispatch;
  }
  load();
  goto dispatch;
do_tailcons: {
  // tailcons -1 0 n g -1 j h o1..on: as tailcall, the list cell made first
  if (eval_poll()) return budget_spent(k, x);
  int n = ip[3];
  const int32_t* o = ip + 8;
  cell* j = fetch_cell(code, R, ip[6]);
  cell* h = fetch_cell(code, R, ip[7]);
  for (int i = 0; i < n; ++i) args[i] = fetch(code, R, o[i]);
  if (calls_itself(code, ip)) {
    // A list built by a loop: the activation, under the list's frame once
    // the cell hangs, starts again with the operands, as in tail_self.
    F->isolated = true;
    hang_cell(k, j, h);
    load();
    restart_activation(k, R, args, n);
    pc = 0;
    goto dispatch;
  }
  value head;
  value_callee callee;
  find_callee(code, ip, false, head, args, n, callee);
  F->isolated = true;
  hang_cell(k, j, h);
  load();
  if (callee.code) {
    replace_activation(k, callee.code, callee.pre, callee.npre, args, n);
    load();
    goto dispatch;
  }
  bool ends = false;
  cell* res = call_without_code(callee, std::move(head), args, n, &ends);
  if (ends) return end_run(k, x, res);
  if (!leave(k, res, x)) return;
  load();
  goto dispatch;
}
do_fastop: {
  // fastop d b o1 o2: an operator or comparison, on two small integers at once
  const vm_builtin& b = code->builtins[static_cast<size_t>(ip[2])];
  int64_t p, q;
  bool words;
  if (int_operands(code, R, ip[3], ip[4], &p, &q, &words)) {
    // The handed-over answer (add, sub and mul come here for their
    // overflows, which the built-ins' functions answer).
    if (cell* res = small_answer(b.which, p, q)) {
      use_int_operands(R, ip[3], ip[4], words);
      R[ip[1]] = res;
      pc += 5;
      NEXT;
    }
  }
  goto fastop_other;
}
fastop_other: {
  // Reals, or a real and a small integer, at once; anything else through
  // the operator's work or its handler.
  const vm_builtin& b = code->builtins[static_cast<size_t>(ip[2])];
  double rx, ry;
  if (peek_real_operands(code, R, ip[3], ip[4], &rx, &ry) && arith_direct(b.row, b.which) && real_ops[b.which]) {
    R[ip[1]] = real_result(R, ip[3], ip[4], real_ops[b.which](rx, ry));
    pc += 5;
    NEXT;
  }
  value out;
  if (arith_direct(b.row, b.which)) {
    value a(fetch_cell(code, R, ip[3]));
    value c(fetch_cell(code, R, ip[4]));
    out = arith_answer(b.which, std::move(a), std::move(c));
  } else {
    out = call_handler(b, code, R, ip + 3, 2);
    if (value_ends_run(out.c)) [[unlikely]] return end_run(k, x, out.take());
  }
  R[ip[1]] = out.take();
  pc += 5;
  goto dispatch;
}
do_add:
  switch (plain_op(vm_int_add)) {
    case plain_done: NEXT;
    case plain_overflow: goto do_fastop;
    case plain_other: goto fastop_other;
  }
do_sub:
  switch (plain_op(vm_int_sub)) {
    case plain_done: NEXT;
    case plain_overflow: goto do_fastop;
    case plain_other: goto fastop_other;
  }
do_mul:
  switch (plain_op(vm_int_mul)) {
    case plain_done: NEXT;
    case plain_overflow: goto do_fastop;
    case plain_other: goto fastop_other;
  }
do_jlt:
  if (int_jump(op_jlt)) NEXT;
  goto do_cmpj;
do_jge:
  if (int_jump(op_jge)) NEXT;
  goto do_cmpj;
do_jeq:
  if (int_jump(op_jeq)) NEXT;
  goto do_cmpj;
do_jne:
  if (int_jump(op_jne)) NEXT;
  goto do_cmpj;
do_callb: {
  // callb d b n o1..on
  const vm_builtin& b = code->builtins[static_cast<size_t>(ip[2])];
  int n = ip[3];
  const int32_t* o = ip + 4;
  if (direct_handler fn = builtin_direct(b.row)) {
    if (cell* res = call_direct(fn, code, R, o, n)) {
      R[ip[1]] = res;
      pc = static_cast<int32_t>(o + n - ops);
      NEXT;
    }
  }
  int64_t i;
  value out;
  if (b.which == vm_fast_cork && cork_op && b.row->fn == cork_handler && n == 3 && peek_int(code, R, o[1], &i)) {
    out = cork_direct(code, R, o, i);
  } else if (cell* res = call_apart(b.row, code, R, o, n)) {
    R[ip[1]] = res;
    pc = static_cast<int32_t>(o + n - ops);
    goto dispatch;
  } else {
    out = call_handler(b, code, R, o, n);
    if (value_ends_run(out.c)) [[unlikely]] return end_run(k, x, out.take());
  }
  R[ip[1]] = out.take();
  pc = static_cast<int32_t>(o + n - ops);
  goto dispatch;
}
do_cmpj: {
  // cmpj b o1 o2 Lk Lh d Lo
  const vm_builtin& b = code->builtins[static_cast<size_t>(ip[1])];
  int64_t p, q;
  if (cmps_given && peek_int(code, R, ip[2], &p) && peek_int(code, R, ip[3], &q)) {
    bool t = small_truth(b.which, p, q);
    consume(R, ip[2]);
    consume(R, ip[3]);
    pc = t ? ip[4] : ip[5];
    NEXT;
  }
  // Two reals, neither a NaN, are ordered as two integers are.
  double rx, ry;
  if (cmps_given && peek_real(code, R, ip[2], &rx) && peek_real(code, R, ip[3], &ry) && rx == rx && ry == ry) {
    int order = (rx >= ry) + (rx > ry);
    consume(R, ip[2]);
    consume(R, ip[3]);
    pc = (cmp_answers[b.which - vm_fast_less] >> order) & 1 ? ip[4] : ip[5];
    NEXT;
  }
  value out = call_handler(b, code, R, ip + 2, 2);
  if (value_ends_run(out.c)) [[unlikely]] return end_run(k, x, out.take());
  if (cell_is_one_byte_leaf(out.c, tags::yes)) {
    pc = ip[4];
  } else if (cell_is_one_byte_leaf(out.c, tags::no)) {
    pc = ip[5];
  } else {
    R[ip[6]] = out.take();
    pc = ip[7];
  }
  goto dispatch;
}
do_select:
  pc = select_target(R[ip[1] & vm_reg_mask], ip);
  NEXT;
do_unpair:
  take_parts(R, ip[1], ip[2], ip[3]);
  // The force of both parts that follows is skipped when they are final.
  pc += value_is_final(R[ip[1]]) && value_is_final(R[ip[2]]) ? 8 : 4;
  NEXT;
do_dispatch: {
  cell* v = R[ip[1] & vm_reg_mask];
  if (reg_is_closure(v)) {
    // A closure goes to the call with all n arguments when its code takes
    // them; otherwise it becomes its term, which is then looked at.
    if (closure_code(v, ip[2] & vm_dispatch_count)) {
      pc = ip[3];
      NEXT;
    }
    R[ip[1] & vm_reg_mask] = v = closure_term(v);
  }
  pc = dispatch_target(code, v, ip);
  NEXT;
}
do_ifiso:
  pc = F->isolated ? ip[1] : ip[2];
  NEXT;
do_iffold:
  pc = leaf_texts_written == 0 ? ip[1] : ip[2];
  NEXT;
do_jump:
  pc = ip[1];
  NEXT;
do_use: {
  int n = ip[1];
  for (int i = 0; i < n; ++i) release_uses(code, R, ip[2 + i]);
  pc += 2 + n;
  NEXT;
}
do_drop: {
  int n = ip[1];
  for (int i = 0; i < n; ++i) {
    reg_release(R[ip[2 + i]]);
    R[ip[2 + i]] = nullptr;
  }
  pc += 2 + n;
  NEXT;
}
do_numpair:
  pc = number_unpair(R, ip);
  goto dispatch;
#undef NEXT
}

}  // namespace

void vm_provide_small_ops(const vm_small_op* ops, const vm_int_op* plain) {
  small_ops = ops;
  vm_fast_set_plain(plain);
  for (int i = 0; i < vm_fast_less; ++i) small_plain[i] = plain[i];
}
void vm_provide_comparisons(const unsigned char* answers) {
  std::memcpy(cmp_answers, answers, sizeof cmp_answers);
  cmps_given = true;
  vm_fast_set_answers(answers);
}
void vm_provide_real_ops(const vm_real_op* ops) {
  for (int i = 0; i < vm_fast_less; ++i) real_ops[i] = ops[i];
}
void vm_provide_arith(const handler* fns, vm_arith_op op) {
  for (int i = 0; i < vm_fast_less; ++i) arith_handlers[i] = fns[i];
  arith_op_fn = op;
}
void vm_provide_cork(handler fn, vm_cork_op op) {
  cork_handler = fn;
  cork_op = op;
}

bool vm_enabled() {
  if (enabled_state < 0) {
    const char* e = std::getenv("VORN_COMPILE");
    enabled_state = !(e && (std::strcmp(e, "0") == 0 || std::strcmp(e, "off") == 0));
  }
  return enabled_state != 0;
}

void vm_set_enabled(bool on) { enabled_state = on ? 1 : 0; }

bool vm_try_enter(continuation& k, value& x) {
  if (!compiling()) return false;
  // The value called and its arguments: a name with all of them, or a
  // lambda ((\ v) body) with its one argument.
  cell* args[reduce_max_args];
  cell* h;
  int n = app_args(x.c, args, reduce_max_args, &h);
  if (n <= 0 || !cell_is_leaf(h)) return false;
  cell* f = h;
  if (cell_is_one_byte_leaf(h, tags::lambda)) {
    if (n != 3) return false;
    f = cell_left(x.c);
    args[0] = args[2];
    n = 1;
  }
  vm_site site;  // nothing to remember: the term machine has no sites
  value_callee callee;
  // A lambda's template code runs it only when nothing else holds it (x
  // holds it, and the machine x).
  if (!callee_of(f, n, site, callee, !cell_pending(x.c), true, cell_count(x.c) == 1) || !callee.code) return false;
  for (int i = 0; i < n; ++i) cell_retain(args[i]);
  bool isolated = k.frames.empty() || k.frames.back().kind != frame_kind::arg;
  // The values that f holds are taken before x, which may hold f alone,
  // is dropped.
  push_activation(k, callee.code, callee.pre, callee.npre, args, n, isolated);
  x = value();
  run(k, x);
  return true;
}

void vm_resume(continuation& k, value& x) {
  frame& f = k.frames.back();
  if (f.kind == frame_kind::hole) {
    if (hole_filled(k, x.take(), x)) run(k, x);
    return;
  }
  k.regs[f.base + static_cast<uint32_t>(f.dst)] = x.take();
  run(k, x);
}
