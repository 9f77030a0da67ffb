#include "core/machine/compile.h"
#include "core/machine/call.h"
#include "core/machine/compile_ir.h"

#include <cstring>
#include <unordered_map>
#include <vector>

#include "core/machine/machine_state.h"
#include "core/machine/subst.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "core/terms/annotate.h"
#include "core/terms/program_state.h"

using namespace vm_ir;

namespace {

// Limits past which a body gets no code (substitution serves it).
constexpr int max_regs = 250;
constexpr size_t max_ins = 6000;
constexpr int max_depth = 150;
constexpr int max_inlines = 24;
constexpr int max_dyn_nest = 2;
constexpr int max_args = 32;

// ---- the shapes of the prelude's combinators ---------------------------------

bool letter_of(const cell* c, unsigned char* l) {
  if (!cell_is_leaf(c)) return false;
  unsigned b = leaf_bytes(c)[0];
  if (b < 'a' || b > 'z' || leaf_bytes(c)[1] != 0) return false;
  *l = static_cast<unsigned char>(b);
  return true;
}

// d = \p1\..\pk\body with k distinct letters: the letters and the body.
bool params_of(const cell* d, int k, unsigned char* ps, const cell** body) {
  for (int i = 0; i < k; ++i) {
    if (value_form(d) != form::lambda || !letter_of(cell_right(cell_left(d)), &ps[i])) return false;
    for (int j = 0; j < i; ++j)
      if (ps[j] == ps[i]) return false;
    d = cell_right(d);
  }
  *body = d;
  return true;
}

bool is_letter(const cell* c, unsigned char l) {
  unsigned char x;
  return letter_of(c, &x) && x == l;
}

const cell* prelude_def(unsigned char name) {
  cellmap_node* n = definitions_byte_node(name);
  return n ? n->val.c : nullptr;
}

// K\a\b\a, H\a\I with I\a\a: a truth value chooses between two terms.
bool truth_values_plain() {
  const cell *k = prelude_def(tags::yes), *h = prelude_def(tags::no), *i = prelude_def(tags::identity);
  unsigned char p[3];
  const cell* body;
  if (!k || !params_of(k, 2, p, &body) || !is_letter(body, p[0])) return false;
  if (!i || !params_of(i, 1, p, &body) || !is_letter(body, p[0])) return false;
  return h && params_of(h, 1, p, &body) && cell_is_one_byte_leaf(body, tags::identity);
}

// J\a\b\c\Va b and V\a\b\c\c a b: a list cell applied to two terms gives
// the second its head and tail.
bool list_cells_plain() {
  const cell *j = prelude_def(tags::list), *v = prelude_def(tags::pair);
  unsigned char p[3];
  const cell* body;
  if (!j || !params_of(j, 3, p, &body) || cell_is_leaf(body) || !is_letter(cell_right(body), p[1])) return false;
  const cell* f = cell_left(body);
  if (cell_is_leaf(f) || !cell_is_one_byte_leaf(cell_left(f), tags::pair) || !is_letter(cell_right(f), p[0])) return false;
  if (!v || !params_of(v, 3, p, &body) || cell_is_leaf(body) || !is_letter(cell_right(body), p[1])) return false;
  f = cell_left(body);
  return !cell_is_leaf(f) && is_letter(cell_left(f), p[2]) && is_letter(cell_right(f), p[0]);
}



// A body that no binder occurs in (the prelude's combinators): its reduct
// can be made at compile time from the argument terms.
bool binder_free(const cell* t, int* budget) {
  if (--*budget < 0) return false;
  if (cell_is_leaf(t)) return !cell_is_one_byte_leaf(t, tags::lambda) && !cell_is_one_byte_leaf(t, tags::brace);
  return binder_free(cell_left(t), budget) && binder_free(cell_right(t), budget);
}

// ---- what a head leaf names -------------------------------------------------

enum class head_kind { builtin, global, missing, other };

struct head_info {
  head_kind kind = head_kind::other;
  const builtin* row = nullptr;
  cellmap_node* node = nullptr;
  int64_t arity = 0;
};

// A head that is a name: the built-in or definition it names.
head_info resolve(cell* h) {
  head_info r;
  if (!head_is_name(h)) return r;
  r.arity = value_arity(h);
  head_entry e = look_up_head(h);
  r.row = e.row;
  r.node = e.def;
  r.kind = e.row ? head_kind::builtin : e.def ? head_kind::global : head_kind::missing;
  return r;
}

struct compiler {
  vm_code* out;
  std::vector<ins> code;
  std::vector<tmpl_ref> tmpls;
  std::vector<value> made;  // terms made at compile time, held while compiling
  int nregs = 0;
  int env[26];
  bool failed = false;
  int depth = 0, inlines = 0, dyn_nest = 0;
  bool kh = false, jv = false;

  compiler(vm_code* o) : out(o) {
    for (int& e : env) e = -1;
    kh = truth_values_plain();
    jv = kh && list_cells_plain();
  }

  void fail() { failed = true; }

  int new_reg() {
    if (nregs >= max_regs) {
      fail();
      return 0;
    }
    return nregs++;
  }

  int emit(ins i) {
    code.push_back(std::move(i));
    if (code.size() > max_ins) fail();
    return static_cast<int>(code.size()) - 1;
  }
  int here() const { return static_cast<int>(code.size()); }

  int konst_index(cell* c) {
    out->consts.push_back(value_of(c));
    return static_cast<int>(out->consts.size()) - 1;
  }
  operand konst(cell* c) { return {operand::konst, konst_index(c)}; }
  operand reg(int r) { return {operand::reg, r}; }

  // A term made at compile time, annotated and held.
  cell* keep(value v) {
    value_annotate(v.c);
    made.push_back(std::move(v));
    return made.back().c;
  }
  // (f a1 .. an) as a term.
  cell* app_of(cell* f, cell* const* as, int n) {
    if (n == 0) return f;
    value t = value_of(f);
    for (int i = 0; i < n; ++i) t = app_make(std::move(t), value_of(as[i]));
    return keep(std::move(t));
  }

  // The term E with its free letters put in from their registers.
  operand tmpl(cell* e) {
    value_annotate(e);
    uint64_t mask = cell_mask(e);
    if (!mask) return konst(e);
    tmpl_ref t{e, {}};
    for (int l = 0; l < 26; ++l) {
      if (!(mask & (uint64_t(1) << l))) continue;
      if (env[l] < 0) {
        fail();
        return konst(e);
      }
      t.uses.push_back({static_cast<unsigned char>('a' + l), env[l]});
    }
    tmpls.push_back(std::move(t));
    return {operand::tmpl, static_cast<int>(tmpls.size()) - 1};
  }

  // ---- static knowledge of terms ----

  bool bound_letter(const cell* c, int* r) {
    unsigned char l;
    if (!letter_of(c, &l) || env[l - 'a'] < 0) return false;
    *r = env[l - 'a'];
    return true;
  }

  // Whether the term is final once its letters are put in: then it is
  // built, never evaluated.
  bool static_final(cell* e, int budget = 64) {
    if (budget <= 0) return false;
    value_annotate(e);
    int r;
    if (cell_is_leaf(e)) return bound_letter(e, &r) || (!letter_of(e, reinterpret_cast<unsigned char*>(&r)) && value_is_final(e));
    if (cell_is_zits_mark(e)) return true;
    form f = value_form(e);
    if (f == form::lambda) return true;
    if (f == form::brace) return false;
    cell* args[max_args];
    cell* h;
    int n = app_args(e, args, max_args, &h);
    if (n < 0) return false;
    if (!cell_is_leaf(h) || bound_letter(h, &r) || letter_of(h, reinterpret_cast<unsigned char*>(&r))) return false;
    if (n >= value_arity(h)) return false;
    for (int i = 0; i < n; ++i)
      if (!static_final(args[i], budget - 1)) return false;
    return true;
  }

  // ---- code for terms ----

  // The value of operand o, ending the activation (tail) or as a register.
  int finish(operand o, bool tail) {
    if (tail) {
      emit({op_ret, -1, -1, 0, 0, {o}});
      return -1;
    }
    if (o.kind == operand::reg) return o.idx;
    int d = new_reg();
    emit({op_move, d, -1, 0, 0, {o}});
    return d;
  }

  // Register d holds a term that may not be final yet.
  int finish_unevaluated(int d, bool tail) {
    if (tail) {
      emit({op_ret, -1, -1, 0, 0, {reg(d)}});
      return -1;
    }
    emit({op_force, d, -1, 0, 0, {}});
    return d;
  }

  int cx(cell* e, bool tail) {
    if (failed) return -1;
    if (++depth > max_depth) {
      fail();
      --depth;
      return -1;
    }
    int r = cx_term(e, tail);
    --depth;
    return r;
  }

  // The machine's generic way: the term as substitution builds it, evaluated
  // by the term machine.
  int generic(cell* e, bool tail) {
    int d = new_reg();
    emit({op_build, d, -1, 0, 0, {tmpl(e)}});
    return finish_unevaluated(d, tail);
  }

  int cx_term(cell* e, bool tail) {
    value_annotate(e);
    if (cell_is_leaf(e)) return cx_leaf(e, tail);
    if (cell_is_zits_mark(e)) return finish(konst(e), tail);
    switch (value_form(e)) {
      case form::lambda: return finish(tmpl(e), tail);
      case form::brace: return cx_brace(e, tail);
      case form::other: break;
    }
    cell* args[max_args];
    cell* h;
    int n = app_args(e, args, max_args, &h);
    if (n < 0) return generic(e, tail);
    if (!cell_is_leaf(h)) return generic(e, tail);
    return cx_app(e, h, args, n, tail);
  }

  int cx_leaf(cell* e, bool tail) {
    int r;
    unsigned char l;
    if (letter_of(e, &l)) {
      if (!bound_letter(e, &r)) {
        fail();
        return -1;
      }
      return finish(reg(r), tail);
    }
    if (value_is_final(e)) return finish(konst(e), tail);
    head_info hi = resolve(e);
    if (hi.kind == head_kind::builtin) {
      int d = new_reg();
      int b = builtin_index(e, hi.row);
      emit({op_callb, d, -1, b, 0, {}});
      return finish_unevaluated(d, tail);
    }
    if (hi.kind != head_kind::global) return generic(e, tail);
    int d = new_reg();
    emit({op_global, d, -1, global_index(e), 0, {}});
    return finish_unevaluated(d, tail);
  }

  int cx_brace(cell* e, bool tail) {
    cell* binder = cell_right(cell_left(cell_left(e)));
    unsigned char l;
    if (!letter_of(binder, &l)) {
      fail();
      return -1;
    }
    int rb = cx(cell_right(cell_left(e)), false);
    if (failed) return -1;
    int saved = env[l - 'a'];
    env[l - 'a'] = rb;
    int r = cx(cell_right(e), tail);
    env[l - 'a'] = saved;
    return r;
  }

  // The operands of arguments, left to right: a term that is final once its
  // letters are put in is built, any other evaluated.
  std::vector<operand> eval_args(cell* const* args, int n) {
    std::vector<operand> ops;
    for (int i = 0; i < n; ++i) {
      if (static_final(args[i])) ops.push_back(built(args[i]));
      else ops.push_back(reg(cx(args[i], false)));
      if (failed) break;
    }
    return ops;
  }

  // A term that is final once its letters are put in, as substitution builds
  // it: a letter's register, the term itself when it has no letter, a
  // partial application rebuilt along its spine from its closed function
  // part (shared, as substitution shares it) and its arguments, or the
  // term built from a template.
  operand built(cell* e) {
    int r;
    if (bound_letter(e, &r)) return reg(r);
    value_annotate(e);
    if (!cell_mask(e)) return konst(e);
    if (cell_is_leaf(e) || value_is_zits(e) || value_form(e) != form::other) return tmpl(e);
    cell* rev[max_args];
    int n = 0;
    cell* h = e;
    while (!cell_is_leaf(h) && cell_mask(h) && value_form(h) == form::other) {
      if (n == max_args) return tmpl(e);
      rev[n++] = cell_right(h);
      h = cell_left(h);
    }
    std::vector<operand> ops{built(h)};
    for (int i = n - 1; i >= 0; --i) ops.push_back(built(rev[i]));
    if (failed) return konst(e);
    int d = new_reg();
    emit({op_build, d, -1, 0, 0, ops});
    return reg(d);
  }

  int global_index(cell* leaf) {
    vm_global g;
    g.name = leaf_text(value_of(leaf));
    g.leaf = value_of(leaf);
    out->globals.push_back(std::move(g));
    return static_cast<int>(out->globals.size()) - 1;
  }

  int builtin_index(cell* leaf, const builtin* row) {
    out->builtins.push_back({row, value_of(leaf), vm_fast_of(leaf_text(value_of(leaf)))});
    return static_cast<int>(out->builtins.size()) - 1;
  }

  int cx_app(cell* e, cell* h, cell* const* args, int n, bool tail) {
    int r;
    if (cell_is_one_byte_leaf(h, tags::lambda)) {
      unsigned char l;
      if (n != 3 || !letter_of(args[0], &l)) return generic(e, tail);
      int ra = cx(args[2], false);
      if (failed) return -1;
      int saved = env[l - 'a'];
      env[l - 'a'] = ra;
      r = cx(args[1], tail);
      env[l - 'a'] = saved;
      return r;
    }
    if (bound_letter(h, &r)) return dyn(r, args, n, tail);
    head_info hi = resolve(h);
    switch (hi.kind) {
      case head_kind::builtin: return cx_builtin(e, h, hi, args, n, tail);
      case head_kind::global: return cx_global(e, h, hi, args, n, tail);
      case head_kind::missing:
      case head_kind::other: break;
    }
    return generic(e, tail);
  }

  int cx_builtin(cell* e, cell* h, const head_info& hi, cell* const* args, int n, bool tail) {
    int k = static_cast<int>(hi.arity);
    if (n < k) return partial(e, h, args, n, tail, false);
    int b = builtin_index(h, hi.row);
    int which = out->builtins[b].which;
    if (vm_fast_is_comparison(which) && k == 2 && n >= 4 && kh) return cx_cmpj(b, args, n, tail);
    std::vector<operand> ops = eval_args(args, k);
    if (failed) return -1;
    int d = new_reg();
    bool fast = vm_fast_is_binary(which) && k == 2;
    emit({fast ? op_fastop : op_callb, d, -1, b, 0, ops});
    // The operators and comparisons answer final values (numbers, texts,
    // arrays, truth values, Z): nothing to force.
    if (n == k) return fast && !tail ? d : finish_unevaluated(d, tail);
    return dyn(d, args + k, n - k, tail);
  }

  int cx_global(cell* e, cell* h, const head_info& hi, cell* const* args, int n, bool tail) {
    int k = static_cast<int>(hi.arity);
    cell* def = hi.node->val.c;
    if (k == 0) {
      if (value_is_final(def) && leaf_tag(def) != tags::memo && inlines < max_inlines) {
        // The name stands for a final value: that value applied to the
        // arguments (an operator's built-in, say).
        ++inlines;
        int res = cx(app_of(def, args, n), tail);
        --inlines;
        return res;
      }
      if (marked_names_get().find(leaf_text(value_of(h)))) return generic(e, tail);
      int d = new_reg();
      emit({op_global, d, -1, global_index(h), 0, {}});
      emit({op_force, d, -1, 0, 0, {}});
      return dyn(d, args, n, tail);
    }
    if (head_is_affine(h)) {
      if (n >= k) return inline_affine(h, def, k, args, n, tail, e);
      return partial(e, h, args, n, tail, true);
    }
    if (n < k) return partial(e, h, args, n, tail, false);
    std::vector<operand> ops = eval_args(args, k);
    if (failed) return -1;
    int g = global_index(h);
    if (n == k && tail) {
      emit({op_tailcall, -1, -1, g, 0, ops});
      return -1;
    }
    int d = new_reg();
    if (n == k) {
      emit({op_call, d, -1, g, call_forced, ops});
      return d;
    }
    emit({op_call, d, -1, g, call_waiting, ops});
    return dyn(d, args + k, n - k, tail);
  }

  // An affine combinator with its arguments: reduced here when its body has
  // no binder, the arguments put in as they are, unevaluated.
  int inline_affine(cell* h, cell* def, int k, cell* const* args, int n, bool tail, cell* e) {
    int budget = 64;
    cell* body = def;
    unsigned char letters[16];
    for (int i = 0; i < k; ++i) {
      letters[i] = static_cast<unsigned char>(leaf_tag(cell_right(cell_left(body))));
      body = cell_right(body);
    }
    (void)h;
    if (k > 12 || inlines >= max_inlines || !binder_free(body, &budget)) return generic(e, tail);
    for (int i = 0; i < k; ++i)
      if (letters[i] < 'a' || letters[i] > 'z') return generic(e, tail);
    // The arguments that the reduct drops die here, as they do when the
    // machine reduces the combinator.
    value_annotate(body);
    uint64_t kept = cell_mask(body);
    std::vector<operand> dropped;
    for (int i = 0; i < k; ++i) {
      bool later = false;
      for (int j = i + 1; j < k; ++j) later |= letters[j] == letters[i];
      if (!later && (kept & (uint64_t(1) << (letters[i] - 'a')))) continue;
      value_annotate(args[i]);
      if (cell_mask(args[i])) dropped.push_back(tmpl_uses_only(args[i]));
    }
    if (failed) return -1;
    if (!dropped.empty()) emit({op_use, -1, -1, 0, 0, dropped});
    value reduct = value_subst_many(value_of(body), args, letters, k);
    cell* r = keep(std::move(reduct));
    ++inlines;
    int res = cx(app_of(r, args + k, n - k), tail);
    --inlines;
    return res;
  }

  // A template operand standing only for the registers its term uses.
  operand tmpl_uses_only(cell* t) { return tmpl(t); }

  // A partial application: built, its pending arguments evaluated first,
  // unless an affine head in tail position may meet argument frames that
  // the machine would give it unevaluated.
  int partial(cell* e, cell* h, cell* const* args, int n, bool tail, bool affine) {
    if (static_final(e)) return finish(built(e), tail);
    int no_frames = -1;
    if (affine && tail) {
      no_frames = emit({op_ifiso, -1, -1, 0, 0, {}});
      code[no_frames].tg[1] = here();
      generic(e, true);
      code[no_frames].tg[0] = here();
    }
    if (affine && tail && n == 2 && cell_is_one_byte_leaf(h, tags::list)) {
      int r = tail_cons(h, args);
      if (r != no_tail_cons) return r;
    }
    std::vector<operand> ops;
    ops.push_back(konst(h));
    std::vector<operand> rest = eval_args(args, n);
    ops.insert(ops.end(), rest.begin(), rest.end());
    if (failed) return -1;
    int d = new_reg();
    emit({op_build, d, -1, 0, 0, ops});
    return finish(reg(d), tail);
  }

  // The call of a global in `J h (g a1 .. ak)`: g names a definition with
  // parameters (not an affine combinator) and takes exactly these k
  // arguments, as cx_global would call it.  Its head and arguments.
  bool saturated_global_call(cell* e, cell** g, cell** cargs, int* k) {
    value_annotate(e);
    if (cell_is_leaf(e) || cell_is_zits_mark(e) || value_form(e) != form::other) return false;
    int n = app_args(e, cargs, max_args, g);
    int r;
    if (n < 1 || !cell_is_leaf(*g) || cell_is_one_byte_leaf(*g, tags::lambda) || bound_letter(*g, &r)) return false;
    head_info hi = resolve(*g);
    if (hi.kind != head_kind::global || head_is_affine(*g) || hi.arity != n) return false;
    *k = n;
    return true;
  }

  // A list cell `J h (g ...)` in tail position of an activation that no
  // argument frame waits below, g's call saturated: h and then g's arguments
  // are evaluated as for the cell built after the call, and the call is a
  // tailcons, which makes the cell at once and lets g's value fill its rest,
  // so that a recursion building a list runs as a loop.  no_tail_cons when
  // the term is no such cell (the caller builds it after the call).
  static constexpr int no_tail_cons = -2;
  int tail_cons(cell* j, cell* const* args) {
    // j also stands in for the rest until it is known: it must be final and
    // without letters, as the rest will be.
    if (!jv || !value_is_final(j) || cell_mask(j) != 0) return no_tail_cons;
    cell* g;
    cell* cargs[max_args];
    int k;
    if (!saturated_global_call(args[1], &g, cargs, &k)) return no_tail_cons;
    std::vector<operand> ops{konst(j)};
    std::vector<operand> head = eval_args(args, 1);
    std::vector<operand> rest = eval_args(cargs, k);
    if (failed) return -1;
    ops.insert(ops.end(), head.begin(), head.end());
    ops.insert(ops.end(), rest.begin(), rest.end());
    emit({op_tailcons, -1, -1, global_index(g), 0, ops});
    return -1;
  }

  // Joins of the branches of a value: each moves its result to d and jumps
  // to the end, patched once the end is known.
  struct joiner {
    int d = -1;
    std::vector<int> jumps;
  };
  void branch_done(joiner& j, int r, bool tail) {
    if (tail || failed) return;
    emit({op_move, j.d, -1, 0, 0, {reg(r)}});
    j.jumps.push_back(emit({op_jump, -1, -1, 0, 0, {}}));
  }
  int join_end(joiner& j, bool tail) {
    if (tail) return -1;
    int end = here();
    for (int i : j.jumps) code[i].tg[0] = end;
    return j.d;
  }

  // A comparison whose truth value chooses between the next two terms.
  int cx_cmpj(int b, cell* const* args, int n, bool tail) {
    std::vector<operand> ops = eval_args(args, 2);
    if (failed) return -1;
    joiner j;
    if (!tail) j.d = new_reg();
    int d = new_reg();
    int c = emit({op_cmpj, d, -1, b, 0, ops});
    truth_branches(c, j, args + 2, n - 2, tail);
    code[c].tg[2] = here();
    branch_done(j, apply_terms(d, args + 2, n - 2, tail), tail);
    return join_end(j, tail);
  }

  // The two terms that a truth value chooses between, each applied to the
  // terms after them: the targets 0 (K) and 1 (H) of instruction at.
  void truth_branches(int at, joiner& j, cell* const* args, int n, bool tail) {
    code[at].tg[0] = here();
    branch_done(j, cx(app_of(args[0], args + 2, n - 2), tail), tail);
    code[at].tg[1] = here();
    branch_done(j, cx(app_of(args[1], args + 2, n - 2), tail), tail);
  }

  // The value in register f applied to the terms as they are, for the term
  // machine: what substitution would have built.
  int apply_terms(int f, cell* const* args, int n, bool tail) {
    int d = new_reg();
    std::vector<operand> all{reg(f)};
    for (int i = 0; i < n; ++i) all.push_back(tmpl(args[i]));
    emit({op_build, d, -1, 0, 0, all});
    return finish_unevaluated(d, tail);
  }

  // The value in register f chooses, as a truth value, between the first
  // two terms, applied to the rest; a list cell is taken apart by the
  // lambda lam (h\t\body) when there is one, and so is a number, the list
  // of its bits, when the first term is final and holds no letter (a number
  // applied to it has it evaluated, which changes nothing then; a letter's
  // value might still be evaluated).  Anything else goes on after the
  // choice, which the caller emits next.  A number is tested for only where
  // select found neither truth value nor list cell, just before the list
  // cell's code, so that the body is emitted once, after both.
  void choice(int f, cell* const* args, int n, bool tail, joiner& j, cell* lam, unsigned char lh, unsigned char lt,
              bool rest_final) {
    int s = emit({op_select, -1, -1, 0, 0, {reg(f)}});
    if (!rest_final) ++dyn_nest;
    truth_branches(s, j, args, n, tail);
    if (!rest_final) --dyn_nest;
    if (!lam) {
      code[s].tg[3] = here();
      return;
    }
    int dh = new_reg(), dt = new_reg();
    int other = -1;
    if (static_final(args[0]) && cell_mask(args[0]) == 0) {
      code[s].tg[3] = emit({op_numpair, dh, dt, 0, 0, {reg(f)}});
      other = emit({op_jump, -1, -1, 0, 0, {}});
      code[code[s].tg[3]].tg[1] = other;
    }
    code[s].tg[2] = here();
    emit({op_unpair, dh, dt, 0, 0, {reg(f)}});
    emit({op_force, dh, dt, 0, 0, {}});
    if (other >= 0) code[code[s].tg[3]].tg[0] = here();
    int sh = env[lh - 'a'];
    env[lh - 'a'] = dh;
    int st = env[lt - 'a'];
    env[lt - 'a'] = dt;
    branch_done(j, cx(cell_right(cell_right(lam)), tail), tail);
    env[lt - 'a'] = st;
    env[lh - 'a'] = sh;
    if (other >= 0) code[other].tg[0] = here();
    else code[s].tg[3] = here();
  }

  // A value f (a register, possibly not final) applied to argument terms.
  int dyn(int f, cell* const* args, int n, bool tail) {
    if (failed) return -1;
    joiner j;
    if (!tail) j.d = new_reg();
    // The list idiom: l nil (h\t\body).
    cell* lam = n == 2 ? args[1] : nullptr;
    unsigned char lh = 0, lt = 0;
    bool list = jv && lam && value_form(lam) == form::lambda && letter_of(cell_right(cell_left(lam)), &lh) &&
                value_form(cell_right(lam)) == form::lambda && letter_of(cell_right(cell_left(cell_right(lam))), &lt);
    bool all_final = true;
    for (int i = 0; i < n; ++i) all_final = all_final && static_final(args[i]);
    bool rest_final = true;
    for (int i = 2; i < n; ++i) rest_final = rest_final && static_final(args[i]);
    // A term that is not final gets code in each branch that evaluates it:
    // where more than one branch would, they count as a nesting of dyn, and
    // only an application outside every such nesting makes them, so that
    // nested applications of values cannot multiply the code (at most
    // three times the code of the terms).
    bool spare = dyn_nest == 0;
    // A truth value chooses between the first two terms and applies the
    // one it keeps to the rest: (c<d) f g x is f x or g x.  With two terms,
    // the usual case of truth values and lists, this comes first; with
    // more, it comes after the test for a value that takes them (an array
    // indexed and its element applied, say), which need not pass it.
    bool choose = n >= 2 && kh && (rest_final || spare);
    if (choose && n == 2) choice(f, args, n, tail, j, list ? lam : nullptr, lh, lt, rest_final);
    bool over = n >= 2 && static_final(args[0]) && dyn_nest < max_dyn_nest;
    // A value that takes all n arguments is called with them once they are
    // evaluated, left to right, as the term machine evaluates the
    // arguments of a head that is not affine before it reduces the call.
    // Only final terms come here when the call of one argument (Lv) is made
    // too, as that evaluates the others; terms that the truth values'
    // branches evaluate count as a nesting.
    bool again = choose && !all_final;
    bool call_all = all_final || (!over && (!again || spare));
    if (n >= 1) {
      int s = emit({op_dispatch, -1, -1, 0, n, {reg(f)}});
      if (call_all) {
        code[s].tg[0] = here();
        if (again) ++dyn_nest;
        std::vector<operand> ops = eval_args(args, n);
        if (again) --dyn_nest;
        ops.insert(ops.begin(), reg(f));
        // The calls at Lc and Lv share their sites with the dispatch (a =
        // the dispatch + 1, and its negative).
        if (tail) {
          emit({op_tailcallv, -1, -1, s + 1, 0, ops});
        } else {
          int d = new_reg();
          emit({op_callv, d, -1, s + 1, call_forced, ops});
          branch_done(j, d, false);
        }
      }
      if (over) {
        code[s].tg[1] = here();
        std::vector<operand> ops = eval_args(args, 1);
        ops.insert(ops.begin(), reg(f));
        int d = new_reg();
        emit({op_callv, d, -1, -(s + 1), call_waiting, ops});
        ++dyn_nest;
        branch_done(j, dyn(d, args + 1, n - 1, tail), tail);
        --dyn_nest;
      }
      code[s].tg[2] = here();
    }
    if (choose && n > 2) choice(f, args, n, tail, j, nullptr, 0, 0, rest_final);
    branch_done(j, apply_terms(f, args, n, tail), tail);
    return join_end(j, tail);
  }

};

// What the table remembers of a lambda that it holds no code for, by address
// only (no reference: a lambda the program drops dies as it would without
// compiled code).  A freed lambda's address that another lambda reuses only
// makes that one compile a call early, or not at all.
enum class lambda_seen : unsigned char { once, refused };

}  // namespace

// Named outside this file by the machine's state, which holds it.
struct code_table {
  std::unordered_map<const cell*, vm_code*> definitions, lambdas;
  // The definitions asked for last, by a few bits of their address: a call
  // of a value asks at every call, and one call site may see several
  // functions in turn (f (g x) in a composition), which a look-up in the
  // map would cost each time.
  struct recent_definition {
    const cell* key = nullptr;
    vm_code* code = nullptr;
  };
  static constexpr size_t recent_count = 256;
  recent_definition recent[recent_count];
  // Lambdas called once so far, and lambdas not to compile; emptied when it
  // grows past the limit.
  std::unordered_map<const cell*, lambda_seen> seen;
  // The cells that the kept lambdas hold, as the walk counted them.
  size_t lambda_cells = 0;
  std::vector<vm_code*> all;
};

namespace {

// Kept in the machine's state (the reset empties it); never destroyed.
code_table& table() {
  code_table*& t = machine_state_global.code;
  if (!t) t = new code_table();
  return *t;
}

}  // namespace

namespace {
constinit compile_observer observer{};
}  // namespace

void compile_observe(compile_observer o) { observer = o; }

vm_code* compile_function(cell* def, int nparams, cell* body, const unsigned char* letters) {
  if (!thrush_is_prelude()) return nullptr;
  auto* code = new vm_code();
  code->def = value_of(def);
  code->nparams = nparams;
  compiler c(code);
  c.nregs = nparams;
  for (int i = 0; i < nparams; ++i) c.env[letters[i] - 'a'] = i;
  c.cx(body, true);
  if (c.failed || !compile_emit(c.code, c.tmpls, c.nregs, code)) {
    delete code;
    return nullptr;
  }
  for (const value& k : code->consts) {
    int64_t v;
    code->const_ints.push_back(leaf_small_int(k.c, &v) ? v : numeral_no_small);
  }
  table().all.push_back(code);
  if (observer.compiled) observer.compiled(code);
  return code;
}

namespace {
vm_code* compile(cell* def, int nparams, cell* body, const unsigned char* letters) {
  return compile_function(def, nparams, body, letters);
}
}  // namespace

const vm_code* compile_definition(cell* def) {
  code_table& t = table();
  code_table::recent_definition& r = t.recent[(reinterpret_cast<uintptr_t>(def) >> 4) % code_table::recent_count];
  if (r.key == def) return r.code;
  auto it = t.definitions.find(def);
  if (it != t.definitions.end()) {
    r = {def, it->second};
    return it->second;
  }
  int k = static_cast<int>(cell_lambda_count(def));
  unsigned char letters[16];
  cell* body = def;
  bool ok = k >= 1 && k <= 10;
  for (int i = 0; ok && i < k; ++i) {
    ok = letter_of(cell_right(cell_left(body)), &letters[i]);
    body = cell_right(body);
  }
  vm_code* code = ok ? compile(def, k, body, letters) : nullptr;
  cell_retain(def);  // the key stays a unique cell while the table holds it
  t.definitions[def] = code;
  r = {def, code};
  return code;
}

namespace {

// How many cells a kept lambda may hold, and all of them together.
constexpr int64_t lambda_cell_limit = 2048;
constexpr size_t lambda_cells_limit = size_t(1) << 20;

// The cells of a closed lambda, counted along every path up to the limit
// (-1 past it), or -1 when it holds a leaf that a writer may change in place
// when it finds it unshared (a byte string, bracket data, an array).  Only a
// lambda without such leaves may be kept: the references that the table
// holds would make them shared for good, where the term machine frees the
// lambda once the program drops it.
int64_t lambda_cells_kept(const cell* lam) {
  std::vector<const cell*> todo{lam};
  int64_t n = 0;
  while (!todo.empty()) {
    const cell* c = todo.back();
    todo.pop_back();
    if (++n > lambda_cell_limit) return -1;
    if (cell_is_leaf(c)) {
      unsigned t = leaf_tag(c);
      if (t == tags::post || t == tags::bracket || t == tags::cray) return -1;
      continue;
    }
    todo.push_back(cell_right(c));
    todo.push_back(cell_left(c));
  }
  return n;
}

}  // namespace

const vm_code* compile_lambda(cell* lam, bool* kept) {
  code_table& t = table();
  auto it = t.lambdas.find(lam);
  *kept = it != t.lambdas.end();
  if (*kept) return it->second;
  if (t.lambdas.size() >= compile_lambda_limit) return nullptr;
  auto seen = t.seen.find(lam);
  if (seen == t.seen.end()) {
    if (t.seen.size() >= compile_lambda_limit) t.seen.clear();
    t.seen.emplace(lam, lambda_seen::once);
    return nullptr;
  }
  if (seen->second == lambda_seen::refused) return nullptr;
  // Its second call: compiled and kept when it may be.
  unsigned char letter;
  int64_t cells = lambda_cells_kept(lam);
  vm_code* code = nullptr;
  if (cells >= 0 && t.lambda_cells + static_cast<size_t>(cells) <= lambda_cells_limit &&
      value_form(lam) == form::lambda && value_is_closed(lam) && letter_of(cell_right(cell_left(lam)), &letter))
    code = compile(lam, 1, cell_right(lam), &letter);
  if (!code) {
    seen->second = lambda_seen::refused;
    return nullptr;
  }
  t.seen.erase(seen);
  cell_retain(lam);  // the key stays a unique cell while the table holds it
  t.lambdas[lam] = code;
  t.lambda_cells += static_cast<size_t>(cells);
  *kept = true;
  return code;
}

size_t compile_lambdas_held() { return table().lambdas.size(); }

size_t compile_lambdas_seen() { return table().seen.size(); }

std::vector<const vm_code*> compile_functions() {
  const std::vector<vm_code*>& all = table().all;
  return {all.begin(), all.end()};
}

namespace {

// Forgets which code belongs to which definition or lambda, and gives the
// keys' references back.
void forget_keys(code_table& t) {
  for (auto& [c, code] : t.definitions) cell_release(const_cast<cell*>(c));
  for (auto& [c, code] : t.lambdas) cell_release(const_cast<cell*>(c));
  t.definitions.clear();
  for (code_table::recent_definition& r : t.recent) r = {};
  t.lambdas.clear();
  t.seen.clear();
  t.lambda_cells = 0;
}

}  // namespace

void compile_retire() {
  code_table& t = table();
  forget_keys(t);
  for (vm_code* code : t.all)
    for (vm_site& site : code->sites) site = {};
  if (observer.retiring) observer.retiring();
}

void compile_forget() {
  code_table& t = table();
  forget_keys(t);
  if (observer.forgetting) observer.forgetting();
  for (vm_code* code : t.all) delete code;
  t.all.clear();
}

// A reset of the program tables frees the code compiled from their
// definitions.  Registered while the process starts.
namespace {
const bool compile_reset_registered = [] {
  program_reset_hook_add(compile_forget);
  return true;
}();
}  // namespace
