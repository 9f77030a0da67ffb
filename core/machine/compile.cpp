#include "core/machine/compile.h"
#include "core/machine/call.h"
#include "core/machine/compile_ir.h"
#include "core/machine/compile_parts.h"
#include "core/machine/compile_share.h"
#include "core/machine/compile_table.h"

#include <cerrno>
#include <cstring>
#include <deque>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/machine/machine_state.h"
#include "core/machine/subst.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "core/terms/annotate.h"
#include "core/terms/program_state.h"
#include "core/terms/names.h"

using namespace vm_ir;

namespace {

// Limits past which a body gets no code (substitution serves it).
// (A body past parts_values values goes on in parts, compile_parts.h: this
// bound is only reached by a term too large to split, which gets no code.)
constexpr int max_regs = 1 << 16;
constexpr size_t max_ins = size_t(1) << 18;
constexpr int max_depth = 150;
constexpr int max_inlines = 24;
constexpr int max_dyn_nest = 2;
constexpr int max_args = 32;

// ---- the shapes of the prelude's combinators ---------------------------------

// d = \p1\..\pk\body with k distinct letters: the letters and the body.
bool params_of(const cell* d, int k, unsigned char* ps, const cell** body) {
  for (int i = 0; i < k; ++i) {
    if (value_form(d) != form::lambda || !leaf_letter(cell_right(cell_left(d)), &ps[i])) return false;
    for (int j = 0; j < i; ++j)
      if (ps[j] == ps[i]) return false;
    d = cell_right(d);
  }
  *body = d;
  return true;
}

bool is_letter(const cell* c, unsigned char l) {
  unsigned char x;
  return leaf_letter(c, &x) && x == l;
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



// Y\a\b\a Ya b: Y L a .. gives the lambda L its own recursion, Y L, first.
bool fixpoint_plain() {
  const cell* y = prelude_def('Y');
  unsigned char p[2];
  const cell* body;
  if (!y || !params_of(y, 2, p, &body) || cell_is_leaf(body) || !is_letter(cell_right(body), p[1])) return false;
  const cell* f = cell_left(body);
  if (cell_is_leaf(f) || !is_letter(cell_left(f), p[0])) return false;
  const cell* r = cell_right(f);
  return !cell_is_leaf(r) && cell_is_one_byte_leaf(cell_left(r), 'Y') && is_letter(cell_right(r), p[0]);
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

const vm_code* compile_fixpoint(cell* lam, int ncaptured, int k, cell* body, const unsigned char* letters);

struct compiler {
  vm_code* out;
  std::vector<ins> code;
  std::vector<tmpl_ref> tmpls;
  std::vector<value> made;  // terms made at compile time, held while compiling
  int nregs = 0;
  int env[26];
  bool failed = false;
  // inlines: how many definitions (an operator's built-in, an affine
  // combinator, a lambda that a name stands for) are put in place, one
  // inside the other, since the walk last met a term of the body itself.
  // A body's own terms only get smaller as the walk goes down, so only
  // terms that putting in made can lead back to a definition already put
  // in (a name that stands for a lambda calling that name): the bound
  // stops those, whatever the depth of the body.
  int depth = 0, inlines = 0, dyn_nest = 0;
  // The cells of the body compiled (or of the body it is a part of), and
  // the letters it uses.
  std::shared_ptr<const body_facts> facts;
  bool kh = false, jv = false;
  // Every term by the term machine's way: the code of a part that could
  // not be compiled otherwise.
  bool generic_only = false;
  // The parts of the body that the code calls, queued once it is done.
  std::vector<compile_part> parts;
  // Code that branches share (compile_share.h): each term compiled in the
  // tail of a branch, by what the code knows of its letters there.
  share_table shared;
  // The register that each lambda applied where it is written in a tail
  // binds its binder to, whichever branch applies it, so that the body is
  // compiled once for them all; and the lambdas whose bodies are being
  // compiled (a name that stands for a lambda may apply it again inside).
  std::unordered_map<const cell*, int> binder_regs;
  std::unordered_set<const cell*> lambdas_open;
  // What the code knows of a register's value where a test or a binder
  // has shown it: a truth value, or a pair or list cell whose two parts
  // are held by the registers of two spare letters (letters that the
  // function's term does not use), so that the parts can stand in terms.
  // A register may also hold Y L for the lambda L that the function being
  // compiled runs (fix): an application of it to the lambda's other binders
  // is a call of the function itself.
  // A register bound to a comparison's answer is a truth value or Z.
  enum class shown : unsigned char { nothing, yes, no, pair, list, fix, truth };
  struct known {
    shown what = shown::nothing;
    unsigned char a = 0, b = 0;  // pair, list: the letters of the parts; fix: the
                                 // lambda's binders, and its captured letters
    // pair, list: the parts are values that no writer changes in place
    // (truth values, numerals), so that which cells hold them is not seen.
    bool plain = false;
    // pair, list that a binder made with keep: the registers of its parts,
    // which parts takes when keep made no cell; -1 for a cell found at run
    // time, whose parts are taken from it.
    int pa = -1, pb = -1;
  };
  // One per value; a deque, so that a reference to one stays valid as
  // values are added.
  std::deque<known> knowledge;
  // Letters free for standing in for parts: those the term does not use
  // and no enclosing knowledge has taken.
  uint64_t spare_letters = 0;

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
    knowledge.emplace_back();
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
  // The same f applied to the same terms gives the same cell, so that
  // branches that reach one application reach one term (compile_share.h).
  cell* app_of(cell* f, cell* const* as, int n) {
    for (int i = 0; i < n; ++i) f = app1(f, as[i]);
    return f;
  }
  struct cell_pair_hash {
    size_t operator()(const std::pair<const cell*, const cell*>& p) const {
      return std::hash<const void*>()(p.first) * 31 + std::hash<const void*>()(p.second);
    }
  };
  std::unordered_map<std::pair<const cell*, const cell*>, cell*, cell_pair_hash> apps_made;
  cell* app1(cell* f, cell* a) {
    cell*& made_app = apps_made[{f, a}];
    if (!made_app) made_app = keep(app_make(value_of(f), value_of(a)));
    return made_app;
  }

  // The term E with its free letters put in from their registers.
  operand tmpl(cell* e) {
    value_annotate(e);
    uint64_t mask = cell_mask(e);
    if (!mask) return konst(e);
    if (uint64_t plain = plain_pair_letters() & mask) {
      int budget = 256;
      e = simplified(e, plain, &budget);
      value_annotate(e);
      mask = cell_mask(e);
      if (!mask) return konst(e);
    }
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

  // What the code of e depends on besides e: for each free letter, its
  // register and what is known of it there (with the registers of a known
  // pair's parts).
  std::vector<int32_t> share_key(cell* e) {
    std::vector<int32_t> key;
    uint64_t mask = cell_mask(e);
    for (int l = 0; l < 26; ++l) {
      if (!(mask & (uint64_t(1) << l))) continue;
      int r = env[l];
      key.push_back((l << 24) | (r & 0xffffff));
      if (r < 0) continue;
      const known& k = knowledge[r];
      key.push_back((int32_t(k.what) << 24) | (k.a << 16) | (k.b << 8) | (k.plain ? 1 : 0));
      if (k.what == shown::pair || k.what == shown::list) {
        key.insert(key.end(), {k.pa, k.pb, env[k.a - 'a'], env[k.b - 'a']});
      }
    }
    return key;
  }

  // ---- static knowledge of terms ----

  bool bound_letter(const cell* c, int* r) {
    unsigned char l;
    if (!leaf_letter(c, &l) || env[l - 'a'] < 0) return false;
    *r = env[l - 'a'];
    return true;
  }

  // ---- what tests and binders have shown ----

  // Two spare letters, taken until given back; false when none are left.
  bool take_letters(unsigned char* a, unsigned char* b) {
    unsigned char got[2];
    for (int i = 0, l = 0; i < 2; ++i, ++l) {
      while (l < 26 && !(spare_letters & (uint64_t(1) << l))) ++l;
      if (l == 26) return false;
      got[i] = static_cast<unsigned char>('a' + l);
    }
    *a = got[0];
    *b = got[1];
    spare_letters &= ~((uint64_t(1) << (*a - 'a')) | (uint64_t(1) << (*b - 'a')));
    return true;
  }

  // For the compiling of one branch: register r is known as k, the letters
  // of its parts standing for the registers pa and pb; undone when the
  // scope ends.
  struct knowing {
    compiler& c;
    int r;
    known saved;
    int env_a = -1, env_b = -1;
    knowing(compiler& c_, int r_, known k, int pa = -1, int pb = -1) : c(c_), r(r_), saved(c_.knowledge[r_]) {
      c.knowledge[r] = k;
      if (k.what == shown::pair || k.what == shown::list) {
        env_a = c.env[k.a - 'a'];
        env_b = c.env[k.b - 'a'];
        c.env[k.a - 'a'] = pa;
        c.env[k.b - 'a'] = pb;
      }
    }
    ~knowing() {
      known k = c.knowledge[r];
      if (k.what == shown::pair || k.what == shown::list) {
        c.env[k.a - 'a'] = env_a;
        c.env[k.b - 'a'] = env_b;
        c.spare_letters |= (uint64_t(1) << (k.a - 'a')) | (uint64_t(1) << (k.b - 'a'));
      }
      c.knowledge[r] = saved;
    }
  };

  cell* letter_leaf(unsigned char l) { return keep(leaf_of_tag(l)); }

  // The letters bound to pairs or list cells of plain parts (known).
  uint64_t plain_pair_letters() {
    uint64_t m = 0;
    for (int l = 0; l < 26; ++l) {
      if (env[l] < 0) continue;
      const known& k = knowledge[env[l]];
      if ((k.what == shown::pair || k.what == shown::list) && k.plain) m |= uint64_t(1) << l;
    }
    return m;
  }

  // The term t with its applications of the letters `active` (pairs and
  // list cells of plain parts) reduced, as the machine would reduce them
  // once it reached them: a term built for the term machine then holds the
  // parts it needs, and not the pair, which need not be made.  Within
  // `budget` cells; beyond it, the rest is left as it is.
  cell* simplified(cell* t, uint64_t active, int* budget) {
    if (--*budget < 0 || !(cell_mask(t) & active) || cell_is_leaf(t) || cell_is_zits_mark(t)) return t;
    form f = value_form(t);
    if (f != form::other) {
      // A binder of one of the letters hides it in its body.
      cell* binder = f == form::lambda ? cell_right(cell_left(t)) : cell_right(cell_left(cell_left(t)));
      unsigned char l;
      uint64_t inner = leaf_letter(binder, &l) ? active & ~(uint64_t(1) << (l - 'a')) : active;
      cell* left = cell_left(t);
      if (f == form::brace) {
        cell* bound = simplified(cell_right(left), active, budget);
        if (bound != cell_right(left)) left = app1(cell_left(left), bound);
      }
      cell* body = simplified(cell_right(t), inner, budget);
      if (left == cell_left(t) && body == cell_right(t)) return t;
      return app1(left, body);
    }
    cell* args[max_args];
    cell* h;
    int n = app_args(t, args, max_args, &h);
    unsigned char l;
    if (n >= 1 && leaf_letter(h, &l) && (active & (uint64_t(1) << (l - 'a'))))
      if (cell* r = known_reduct(env[l - 'a'], args, n)) return simplified(r, active, budget);
    cell* left = simplified(cell_left(t), active, budget);
    cell* right = simplified(cell_right(t), active, budget);
    if (left == cell_left(t) && right == cell_right(t)) return t;
    return app1(left, right);
  }

  // A known pair or list cell in register r used through what is known of
  // it.  Where its parts may be changed in place, the parts are taken from
  // the cell at the use, as the machine's reduction takes them (and the cell
  // stays held to its last use, as the term holds it to its last
  // occurrence), so that a writer sees the counts that the term machine
  // gives: for the scope's life the letters of the parts stand for the
  // parts taken here.
  struct known_use {
    compiler& c;
    unsigned char a = 0, b = 0;
    int env_a = -1, env_b = -1;
    // which: 1 or 2 when only that part is used (a truth value chose it),
    // 0 for both.
    known_use(compiler& c_, int r, int which = 0) : c(c_) {
      const known& k = c.knowledge[r];
      if ((k.what != shown::pair && k.what != shown::list) || k.plain) return;
      a = k.a;
      b = k.b;
      if (which) {
        int d = c.new_reg();
        c.emit({op_part, d, -1, which, 0, {c.reg(r), c.reg(k.pa), c.reg(k.pb)}});
        unsigned char l = which == 1 ? a : b;
        env_a = c.env[l - 'a'];
        c.env[l - 'a'] = d;
        a = l;
        b = 0;
        return;
      }
      int dh = c.new_reg(), dt = c.new_reg();
      if (k.pa >= 0) {
        c.emit({op_parts, dh, dt, 0, 0, {c.reg(r), c.reg(k.pa), c.reg(k.pb)}});
      } else {
        c.emit({op_unpair, dh, dt, 0, 0, {c.reg(r)}});
        c.emit({op_force, dh, dt, 0, 0, {}});
      }
      env_a = c.env[a - 'a'];
      env_b = c.env[b - 'a'];
      c.env[a - 'a'] = dh;
      c.env[b - 'a'] = dt;
    }
    ~known_use() {
      if (a) c.env[a - 'a'] = env_a;
      if (b) c.env[b - 'a'] = env_b;
    }
  };

  // Which part of the pair or list cell known in r the terms args choose
  // (1 or 2) when a truth value does (p K, p H; l c K for a list cell) and
  // the cell was made by keep, so that only that part need be taken;
  // 0 otherwise.
  int chosen_part(int r, cell* const* args, int n) {
    const known& k = knowledge[r];
    if ((k.what != shown::pair && k.what != shown::list) || k.plain || k.pa < 0) return 0;
    int at = k.what == shown::pair ? 0 : 1;
    if (n <= at) return 0;
    if (cell_is_one_byte_leaf(args[at], tags::yes)) return 1;
    if (cell_is_one_byte_leaf(args[at], tags::no)) return 2;
    return 0;
  }

  // The reduct of a register's known value applied to the terms args, as
  // the prelude's K, H, V and J reduce: K a b .. is a .., H a b .. is b ..,
  // a pair of x and y applied to c .. is c x y .., a list cell of x and y
  // applied to c d .. is d x y ..; null when nothing is known or too few
  // terms follow.
  cell* known_reduct(int r, cell* const* args, int n) {
    const known& k = knowledge[r];
    switch (k.what) {
      case shown::nothing:
      case shown::fix:
      case shown::truth: return nullptr;
      case shown::yes: return n >= 2 ? app_of(args[0], args + 2, n - 2) : nullptr;
      case shown::no: return n >= 2 ? app_of(args[1], args + 2, n - 2) : nullptr;
      case shown::pair:
      case shown::list: {
        int skip = k.what == shown::pair ? 0 : 1;
        if (n < 1 + skip || n + 1 > max_args) return nullptr;
        cell* all[max_args];
        all[0] = letter_leaf(k.a);
        all[1] = letter_leaf(k.b);
        for (int i = skip + 1; i < n; ++i) all[i - skip + 1] = args[i];
        return app_of(args[skip], all, n - skip + 1);
      }
    }
    return nullptr;
  }

  // The application e of a register whose value is known: its head's
  // register r, its terms and their count n.
  struct known_application {
    int r = -1, n = 0;
    cell* args[max_args];
  };

  // The reduct of the application e when its head is a register whose
  // value is known (what it applies in *a), else null.
  cell* known_app(cell* e, known_application* a) {
    if (cell_is_leaf(e) || cell_is_zits_mark(e) || value_form(e) != form::other) return nullptr;
    cell* h;
    a->n = app_args(e, a->args, max_args, &h);
    if (a->n < 1 || !bound_letter(h, &a->r)) return nullptr;
    return known_reduct(a->r, a->args, a->n);
  }

  // Whether the term is final once its letters are put in: then it is
  // built, never evaluated.
  bool static_final(cell* e, int budget = 64) {
    if (budget <= 0) return false;
    value_annotate(e);
    known_application a;
    if (cell* t = known_app(e, &a)) return static_final(t, budget - 1);
    int r;
    if (cell_is_leaf(e)) return bound_letter(e, &r) || (!leaf_letter(e, reinterpret_cast<unsigned char*>(&r)) && value_is_final(e));
    if (cell_is_zits_mark(e)) return true;
    form f = value_form(e);
    if (f == form::lambda) return true;
    if (f == form::brace) return false;
    cell* args[max_args];
    cell* h;
    int n = app_args(e, args, max_args, &h);
    if (n < 0) return false;
    if (!cell_is_leaf(h) || bound_letter(h, &r) || leaf_letter(h, reinterpret_cast<unsigned char*>(&r))) return false;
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
    if (generic_only) return generic(e, tail);
    // A term in the tail whose code a branch compiled under the same
    // knowledge of its letters: that code, reached by a jump.
    bool share = tail && share_worth(e);
    std::vector<int32_t> key;
    if (share) {
      key = share_key(e);
      int label = share_find(shared, e, key);
      if (label >= 0) {
        int j = emit({op_jump, -1, -1, 0, 0, {}});
        code[j].tg[0] = label;
        return -1;
      }
    }
    int label = here();
    bool own = facts->has(e);
    int r = no_part;
    // Only the body's own terms become parts: a part's term is then a
    // smaller piece of the body, and a chain of parts ends.
    if (own && parts_split_here(depth, nregs, e)) r = part_call(e, tail);
    if (r == no_part) {
      if (++depth > max_depth) {
        fail();
        --depth;
        return -1;
      }
      int saved_inlines = inlines;
      if (own) inlines = 0;
      r = cx_term(e, tail);
      inlines = saved_inlines;
      --depth;
    }
    if (share && !failed) share_note(shared, e, std::move(key), label);
    return r;
  }

  // A part of the body compiled as a function of its own (compile_parts.h),
  // called on the values of the term's free letters.  no_part when one of
  // them has no value here or there are too many.
  static constexpr int no_part = -2;
  int part_call(cell* e, bool tail) {
    value_annotate(e);
    uint64_t mask = cell_mask(e);
    compile_part p;
    std::vector<operand> ops;
    for (int l = 0; l < 26; ++l) {
      if (!(mask & (uint64_t(1) << l))) continue;
      if (env[l] < 0) return no_part;
      p.letters.push_back(static_cast<unsigned char>('a' + l));
      ops.push_back(reg(env[l]));
    }
    p.index = static_cast<int>(out->functions.size());
    out->functions.push_back(nullptr);
    p.term = value_of(e);
    p.facts = facts;
    parts.push_back(std::move(p));
    return call_function(parts.back().index, std::move(ops), nullptr, 0, tail);
  }

  // The register that the lambda lam binds its binder to in a tail, given
  // the value in r.
  int bind_binder(const cell* lam, int r) {
    auto it = binder_regs.find(lam);
    int p = it != binder_regs.end() ? it->second : (binder_regs[lam] = new_reg());
    emit({op_move, p, -1, 0, 0, {reg(r)}});
    return p;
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
    if (leaf_letter(e, &l)) {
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
    if (!leaf_letter(binder, &l)) {
      fail();
      return -1;
    }
    cell* bound = cell_right(cell_left(e));
    int pa = -1, pb = -1;
    shown what = shown::nothing;
    bool plain = false;
    int rb = pair_made(bound, &pa, &pb, &what, &plain);
    if (rb == no_pair) rb = cx(bound, false);
    if (failed) return -1;
    int saved = env[l - 'a'];
    env[l - 'a'] = rb;
    int r;
    unsigned char a, b;
    if (what != shown::nothing && take_letters(&a, &b)) {
      knowing k(*this, rb, {what, a, b, plain, plain ? -1 : pa, plain ? -1 : pb}, pa, pb);
      r = cx(cell_right(e), tail);
    } else if (comparison(bound) && knowledge[rb].what == shown::nothing) {
      knowing k(*this, rb, {shown::truth});
      r = cx(cell_right(e), tail);
    } else {
      r = cx(cell_right(e), tail);
    }
    env[l - 'a'] = saved;
    return r;
  }

  // A part whose value no writer changes in place: a comparison's answer
  // (a truth value or Z), or a numeral or truth value written out.
  bool plain_part(cell* t) {
    value_annotate(t);
    if (cell_is_leaf(t)) {
      unsigned char l;
      return !leaf_letter(t, &l) && value_is_final(t) && (tag_is_digit(leaf_tag(t)) || leaf_raw_bytes(t)[1] == 0);
    }
    return comparison(t);
  }

  // A comparison of two terms, whose answer is a truth value or Z.
  bool comparison(cell* t) {
    value_annotate(t);
    if (cell_is_leaf(t) || cell_is_zits_mark(t) || value_form(t) != form::other) return false;
    cell* args[max_args];
    cell* h;
    if (app_args(t, args, max_args, &h) != 2) return false;
    head_info hi = resolve(builtin_leaf_of(h));
    return hi.kind == head_kind::builtin && hi.arity == 2 && vm_fast_is_comparison(vm_fast_of(leaf_text(value_of(builtin_leaf_of(h)))));
  }

  // A pair or list cell written out, V x y or J x y: its parts evaluated
  // into the registers *pa and *pb, as the machine evaluates the pending
  // parts of a partial application, and the cell built from them, so that
  // a binder of it knows its parts.  no_pair for any other term.
  static constexpr int no_pair = -2;
  int pair_made(cell* t, int* pa, int* pb, shown* what, bool* plain) {
    value_annotate(t);
    if (!jv || !spare_letters || cell_is_leaf(t) || cell_is_zits_mark(t) || value_form(t) != form::other) return no_pair;
    cell* args[max_args];
    cell* h;
    if (app_args(t, args, max_args, &h) != 2) return no_pair;
    if (cell_is_one_byte_leaf(h, tags::pair)) *what = shown::pair;
    else if (cell_is_one_byte_leaf(h, tags::list)) *what = shown::list;
    else return no_pair;
    *plain = plain_part(args[0]) && plain_part(args[1]);
    // Parts that a writer may change: registers of their own, which only
    // the cell's keep and the parts taken from it use (keep takes them over
    // whatever their other uses).  A part's code may give a register that
    // something else holds: a letter's, where the part reduces to one at
    // compile time (u{c}u, I j, K j y, a known pair's part), so only a
    // register that its own evaluation made is taken as it is.
    std::vector<operand> ops;
    int made_from[2];
    for (int i = 0; i < 2; ++i) {
      made_from[i] = nregs;
      std::vector<operand> one = eval_args(args + i, 1);
      if (failed) return -1;
      ops.push_back(one[0]);
    }
    int* parts[2] = {pa, pb};
    for (int i = 0; i < 2; ++i) {
      if (ops[i].kind == operand::reg && (*plain || ops[i].idx >= made_from[i])) {
        *parts[i] = ops[i].idx;
        continue;
      }
      *parts[i] = new_reg();
      emit({op_move, *parts[i], -1, 0, 0, {ops[i]}});
      ops[i] = reg(*parts[i]);
    }
    ops.insert(ops.begin(), konst(h));
    int d = new_reg();
    emit({*plain ? op_build : op_keep, d, -1, 0, 0, ops});
    return d;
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
    known_application a;
    if (cell* t = known_app(e, &a)) {
      known_use parts(*this, a.r, chosen_part(a.r, a.args, a.n));
      return built(t);
    }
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
      // A lambda applied where it is written, ((\ l) body) x y ..: x is
      // evaluated and put for l, and the body applied to the rest, as the
      // machine substitutes and goes on.  The rest stands outside the
      // lambda: where it names l itself, the term machine serves.
      unsigned char l;
      if (n < 3 || !leaf_letter(args[0], &l)) return generic(e, tail);
      for (int i = 3; i < n; ++i)
        if (cell_mask(args[i]) & (uint64_t(1) << (l - 'a'))) return generic(e, tail);
      int ra = cx(args[2], false);
      if (failed) return -1;
      int saved = env[l - 'a'];
      env[l - 'a'] = ra;
      // In the tail, every branch that applies this lambda binds its letter
      // to one register, so that the code of the body serves them all.
      cell* lam = e;  // ((\ l) body), the function part of e past its n - 2 terms
      for (int i = 2; i < n; ++i) lam = cell_left(lam);
      bool open = tail && lambdas_open.insert(lam).second;
      if (open) env[l - 'a'] = bind_binder(lam, ra);
      r = cx(app_of(args[1], args + 3, n - 3), tail);
      if (open) lambdas_open.erase(lam);
      env[l - 'a'] = saved;
      return r;
    }
    if (bound_letter(h, &r)) {
      if (knowledge[r].what == shown::fix && n + 1 >= knowledge[r].a) return self_call(r, args, n, tail);
      if (int which = chosen_part(r, args, n)) {
        // p K .. is the first part applied to the rest, p H .. the second.
        const known& k = knowledge[r];
        int skip = k.what == shown::pair ? 1 : 2;
        cell* part = letter_leaf(which == 1 ? k.a : k.b);
        known_use parts(*this, r, which);
        return cx(app_of(part, args + skip, n - skip), tail);
      }
      if (cell* t = known_reduct(r, args, n)) {
        known_use parts(*this, r);
        return cx(t, tail);
      }
      return dyn(r, args, n, tail);
    }
    if (cell_is_one_byte_leaf(h, 'Y') && n >= 2) {
      int res = fixpoint_call(args, n, tail);
      if (res != no_fixpoint) return res;
    }
    head_info hi = resolve(h);
    switch (hi.kind) {
      case head_kind::builtin: return cx_builtin(e, h, hi, args, n, tail);
      case head_kind::global: return cx_global(e, h, hi, args, n, tail);
      case head_kind::missing:
      case head_kind::other: break;
    }
    return generic(e, tail);
  }

  // ---- recursion through Y ----

  // A call of a function (-1: this one) on operands, and the value, applied
  // to the terms left over, when there are any.
  int call_function(int fi, std::vector<operand> ops, cell* const* rest, int nrest, bool tail) {
    if (failed) return -1;
    if (nrest == 0 && tail) {
      emit({op_tailcallf, -1, -1, fi, 0, std::move(ops)});
      return -1;
    }
    int d = new_reg();
    emit({op_callf, d, -1, fi, nrest == 0 ? call_forced : call_waiting, std::move(ops)});
    return nrest == 0 ? d : dyn(d, rest, nrest, tail);
  }

  // r (Y L, in the function that runs L) applied to n terms: the function
  // itself on the letters L captured, r and the terms' values, as Y's
  // reduct L (Y L) .. and substitution would run L's body again.
  int self_call(int r, cell* const* args, int n, bool tail) {
    const known& k = knowledge[r];
    int takes = k.a - 1;
    std::vector<operand> ops;
    for (int i = 0; i < k.b; ++i) ops.push_back(reg(i));
    ops.push_back(reg(r));
    std::vector<operand> rest = eval_args(args, takes);
    ops.insert(ops.end(), rest.begin(), rest.end());
    return call_function(-1, std::move(ops), args + takes, n - takes, tail);
  }

  // Y L a1 .. with L a lambda written out whose binders take Y L and the
  // terms that follow: L's code, compiled as a function of its captured
  // letters and its binders that knows its first binder for Y L, called on
  // them.  Y takes its arguments evaluated, and L's binders only substitute
  // until the last, so the terms are evaluated first, left to right.
  // no_fixpoint when the term is no such call.
  static constexpr int no_fixpoint = -2;
  int fixpoint_call(cell* const* args, int n, bool tail) {
    cell* lam = args[0];
    value_annotate(lam);
    if (!kh || value_form(lam) != form::lambda || !fixpoint_plain()) return no_fixpoint;
    unsigned char letters[26 + compile_lambda_binders];
    int k = 0;
    uint64_t mask = cell_mask(lam);
    int nc = 0;
    for (int l = 0; l < 26; ++l) {
      if (!(mask & (uint64_t(1) << l))) continue;
      if (env[l] < 0) return no_fixpoint;
      letters[nc++] = static_cast<unsigned char>('a' + l);
    }
    cell* body = lam;
    while (k < compile_lambda_binders - 1 && value_form(body) == form::lambda) {
      unsigned char b;
      if (!leaf_letter(cell_right(cell_left(body)), &b)) return no_fixpoint;
      for (int i = 0; i < nc + k; ++i)
        if (letters[i] == b) return no_fixpoint;
      letters[nc + k++] = b;
      body = cell_right(body);
      if (k == n) break;  // binders past the terms given stay in the body
    }
    if (k < 2 || nc + k > vm_callf_max_operands) return no_fixpoint;
    const vm_code* f = compile_fixpoint(lam, nc, k, body, letters);
    if (!f) return no_fixpoint;
    out->functions.push_back(f);
    int fi = static_cast<int>(out->functions.size()) - 1;
    std::vector<operand> ops;
    for (int i = 0; i < nc; ++i) ops.push_back(reg(env[letters[i] - 'a']));
    operand l = built(lam);
    if (failed) return -1;
    int y = new_reg();
    emit({op_build, y, -1, 0, 0, {konst(keep(leaf_of_tag('Y'))), l}});
    ops.push_back(reg(y));
    std::vector<operand> rest = eval_args(args + 1, k - 1);
    ops.insert(ops.end(), rest.begin(), rest.end());
    return call_function(fi, std::move(ops), args + k, n - k, tail);
  }

  // ---- literals worked out once ----

  // The value of the term when it is a constant: a final term without
  // letters, or a call of a built-in that computes from its arguments alone
  // (the conversions and sizes of literals) on constants, computed here
  // once.  Null otherwise, and for
  // anything large, a run-ending answer or an answer that changed errno.
  cell* constant_of(cell* e, int depth = 0) {
    value_annotate(e);
    if (cell_mask(e)) return nullptr;
    if (cell_is_zits_mark(e) || (cell_is_leaf(e) && value_is_final(e))) return small_constant(e) ? e : nullptr;
    if (depth > 6 || cell_is_leaf(e) || value_form(e) != form::other) return nullptr;
    cell* args[max_args];
    cell* h;
    int n = app_args(e, args, max_args, &h);
    if (n < 1 || n > 3 || !cell_is_leaf(h)) return nullptr;
    const builtin* row = pure_builtin(h);
    if (!row || row->arity != n) return nullptr;
    value app = value_of(builtin_leaf_of(h));
    cell* vals[3];
    for (int i = 0; i < n; ++i) {
      if (!(vals[i] = constant_of(args[i], depth + 1))) return nullptr;
      app = app_make(std::move(app), value_of(vals[i]));
    }
    int saved = errno;
    errno = 0;
    value r = builtin_invoke(row, std::move(app), vals, n);
    bool quiet = errno == 0;
    errno = saved;
    if (!quiet || value_ends_run(r.c) || !kept_answer(r.c)) return nullptr;
    return keep(std::move(r));
  }

  // An answer that the code may keep: a number, a real or a truth value,
  // which nothing changes in place while the code holds it, or a byte
  // string, which each evaluation gets anew (literal).  Bracket data and
  // arrays are made by the call as before.
  static bool kept_answer(const cell* c) {
    if (!small_constant(c)) return false;
    unsigned t = leaf_tag(c);
    return tag_is_digit(t) || t == tags::real || t == tags::post || leaf_raw_bytes(c)[1] == 0;
  }

  // A constant small enough to keep in the code: a leaf of at most 64 KiB,
  // not an array.
  static bool small_constant(const cell* c) {
    return cell_is_leaf(c) && leaf_size(c) <= 65536 && leaf_tag(c) != tags::cray;
  }

  // The name leaf that a head stands for: an operator's built-in for its
  // global (+ for plus), else the head itself.
  cell* builtin_leaf_of(cell* h) {
    head_info hi = resolve(h);
    if (hi.kind == head_kind::global && hi.arity == 0 && cell_is_leaf(hi.node->val.c)) return hi.node->val.c;
    return h;
  }

  // The row of a built-in that computes from its arguments alone, with no
  // effect and nothing read from elsewhere, when h names one (and the row
  // still has the handler it started with: tests may give it another).
  const builtin* pure_builtin(cell* h) {
    static const char* const pure[] = {"cape", "rank", "real"};
    cell* b = builtin_leaf_of(h);
    head_info hi = resolve(b);
    if (hi.kind != head_kind::builtin || !builtin_direct(hi.row)) return nullptr;
    str name = leaf_text(value_of(b));
    for (const char* p : pure)
      if (str_view(name) == p) return hi.row;
    return nullptr;
  }

  // A constant as an operand: a byte string (which its holder may change
  // in place) made anew from it at each evaluation, anything else as it is.
  operand literal(cell* v, int* d) {
    if (leaf_tag(v) != tags::post) return konst(v);
    *d = new_reg();
    emit({op_fresh, *d, -1, 0, 0, {konst(v)}});
    return reg(*d);
  }

  int cx_builtin(cell* e, cell* h, const head_info& hi, cell* const* args, int n, bool tail, bool fold = true) {
    int k = static_cast<int>(hi.arity);
    cell* v = fold && k >= 1 && n >= k && leaf_texts_written == 0 ? constant_of(app_of(h, args, k)) : nullptr;
    if (v) {
      // The answer worked out here holds while the literals keep their
      // texts (a byte writer may change them, for every holder): the call
      // is made as usual once one has.
      joiner j;
      if (!tail) j.d = new_reg();
      int guard = emit({op_iffold, -1, -1, 0, 0, {}});
      code[guard].tg[0] = here();
      int d = -1;
      operand o = literal(v, &d);
      if (n == k) {
        branch_done(j, finish(o, tail), tail);
      } else {
        if (d < 0) {
          d = new_reg();
          emit({op_move, d, -1, 0, 0, {o}});
        }
        branch_done(j, dyn(d, args + k, n - k, tail), tail);
      }
      code[guard].tg[1] = here();
      branch_done(j, cx_builtin(e, h, hi, args, n, tail, false), tail);
      return join_end(j, tail);
    }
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
    // A combinator of the prelude (!, S, W, ...) given values that are
    // final already: what the machine does once it has evaluated them,
    // its body with them put in, is done here.
    if (n >= k && leaf_raw_bytes(h)[1] == 0 && all_values(args, k) && reducible(def, k))
      return inline_affine(h, def, k, args, n, tail, e);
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
  // Whether the definition def of k parameters may be reduced here: its
  // body has no binder, its parameters are letters, and the reductions put
  // in place one inside the other stay within their bound.
  bool reducible(cell* def, int k) {
    int budget = 64;
    cell* body = def;
    if (k > 12 || inlines >= max_inlines) return false;
    for (int i = 0; i < k; ++i) {
      unsigned l = leaf_tag(cell_right(cell_left(body)));
      if (l < 'a' || l > 'z') return false;
      body = cell_right(body);
    }
    return binder_free(body, &budget);
  }

  int inline_affine(cell* h, cell* def, int k, cell* const* args, int n, bool tail, cell* e) {
    cell* body = def;
    unsigned char letters[16];
    (void)h;
    if (!reducible(def, k)) return generic(e, tail);
    for (int i = 0; i < k; ++i) {
      letters[i] = static_cast<unsigned char>(leaf_tag(cell_right(cell_left(body))));
      body = cell_right(body);
    }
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

  // Whether each of the terms is a letter's value or a final term without
  // letters.
  bool all_values(cell* const* args, int k) {
    for (int i = 0; i < k; ++i) {
      int r;
      value_annotate(args[i]);
      if (!bound_letter(args[i], &r) && (cell_mask(args[i]) || !static_final(args[i]))) return false;
    }
    return true;
  }

  // A template operand standing only for the registers its term uses.
  operand tmpl_uses_only(cell* t) {
    int r;
    return bound_letter(t, &r) ? reg(r) : tmpl(t);
  }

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

  // A term with at least two leading binders, which a list cell's or a
  // pair's two parts go to.
  static bool two_binders(const cell* t, unsigned char* a, unsigned char* b) {
    return value_form(t) == form::lambda && leaf_letter(cell_right(cell_left(t)), a) &&
           value_form(cell_right(t)) == form::lambda && leaf_letter(cell_right(cell_left(cell_right(t))), b);
  }

  // A term that a list cell's or pair's parts are given to, which takes
  // them apart: a lambda of two binders, or for a pair also K or H.
  static bool parts_taker(const cell* t, bool truth) {
    unsigned char a, b;
    return two_binders(t, &a, &b) ||
           (truth && (cell_is_one_byte_leaf(t, tags::yes) || cell_is_one_byte_leaf(t, tags::no)));
  }

  // The value in register f chooses, as a truth value, between the first
  // two terms, applied to the rest (when truth is set); a list cell gives
  // its parts to the second term and a pair to the first (when parts is
  // set), each applied to the rest.  In each branch the code knows what f
  // is, so that a later test of f in it is decided there.  Anything else
  // goes on after the choice, which the caller emits next.
  void choice(int f, cell* const* args, int n, bool tail, joiner& j, bool rest_final, bool truth, bool parts) {
    int s = emit({op_select, -1, -1, 0, 0, {reg(f)}});
    if (!rest_final) ++dyn_nest;
    if (truth) {
      code[s].tg[0] = here();
      {
        knowing k(*this, f, {shown::yes});
        branch_done(j, cx(app_of(args[0], args + 2, n - 2), tail), tail);
      }
      code[s].tg[1] = here();
      {
        knowing k(*this, f, {shown::no});
        branch_done(j, cx(app_of(args[1], args + 2, n - 2), tail), tail);
      }
    }
    // Only a term that takes the parts apart gets them: a lambda of two
    // binders, or a truth value choosing one of them (p K, p H).
    int other = -1;
    if (parts && n >= 2 && parts_taker(args[1], false)) other = parts_branch(s, 2, f, shown::list, args, n, tail, j);
    if (parts && parts_taker(args[0], true)) parts_branch(s, 3, f, shown::pair, args, n, tail, j);
    if (!rest_final) --dyn_nest;
    if (other >= 0) code[other].tg[0] = here();
    else code[s].tg[4] = here();
  }

  // The target of select instruction s for a list cell or pair in f: its
  // parts taken into two registers, and the term they go to applied to
  // them and to the rest.  The list idiom l nil (h\t\body) with a nil that
  // is final and holds no letter also takes a number apart, as the list of
  // its bits (a number applied to nil has it evaluated, which changes
  // nothing then; a letter's value might still be evaluated): numpair
  // tries it where select found nothing else, and its jump past the body,
  // which the caller aims after the choice, is returned (else -1).  That
  // body is emitted once and knows nothing of f, which may be either.
  int parts_branch(int s, int target, int f, shown what, cell* const* args, int n, bool tail, joiner& j) {
    unsigned char lh = 0, lt = 0;
    bool idiom = what == shown::list && n == 2 && two_binders(args[1], &lh, &lt);
    bool numbers = idiom && static_final(args[0]) && cell_mask(args[0]) == 0;
    unsigned char a = 0, b = 0;
    bool letters = !numbers && take_letters(&a, &b);
    // Without spare letters, only a lambda that takes a list cell apart is
    // served: its own letters stand for the parts.
    if (!letters && !idiom) return -1;
    int dh = new_reg(), dt = new_reg();
    int other = -1;
    if (numbers) {
      code[s].tg[4] = emit({op_numpair, dh, dt, 0, 0, {reg(f)}});
      other = emit({op_jump, -1, -1, 0, 0, {}});
      code[code[s].tg[4]].tg[1] = other;
    }
    code[s].tg[target] = here();
    emit({op_unpair, dh, dt, 0, 0, {reg(f)}});
    emit({op_force, dh, dt, 0, 0, {}});
    if (numbers) code[code[s].tg[4]].tg[0] = here();
    if (letters) {
      knowing k(*this, f, {what, a, b}, dh, dt);
      branch_done(j, cx(known_reduct(f, args, n), tail), tail);
      return -1;
    }
    int sh = env[lh - 'a'];
    env[lh - 'a'] = dh;
    int st = env[lt - 'a'];
    env[lt - 'a'] = dt;
    cell* outer = args[1];
    cell* inner = cell_right(outer);
    bool open = tail && !lambdas_open.count(outer) && !lambdas_open.count(inner);
    if (open) {
      lambdas_open.insert(outer);
      lambdas_open.insert(inner);
      env[lh - 'a'] = bind_binder(outer, dh);
      env[lt - 'a'] = bind_binder(inner, dt);
    }
    branch_done(j, cx(cell_right(inner), tail), tail);
    if (open) {
      lambdas_open.erase(outer);
      lambdas_open.erase(inner);
    }
    env[lt - 'a'] = st;
    env[lh - 'a'] = sh;
    return other;
  }

  // A value f (a register, possibly not final) applied to argument terms.
  int dyn(int f, cell* const* args, int n, bool tail) {
    if (failed) return -1;
    joiner j;
    if (!tail) j.d = new_reg();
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
    if (knowledge[f].what == shown::truth && n >= 2 && kh) {
      // A comparison's answer chooses between the first two terms, and
      // anything else (Z) is applied to the terms as they are.
      choice(f, args, n, tail, j, true, true, false);
      branch_done(j, apply_terms(f, args, n, tail), tail);
      return join_end(j, tail);
    }
    // A truth value chooses between the first two terms and applies the
    // one it keeps to the rest: (c<d) f g x is f x or g x.  This comes
    // first: a truth value, list cell or pair never takes the call of a
    // value, so the test before that call costs a value that takes it only
    // the select.
    bool choose = n >= 2 && kh && (rest_final || spare);
    // A pair taken apart by the one term it is applied to: p (a\b\body),
    // or p K and p H, which choose its first or second part.
    bool pair_taker = n == 1 && jv && parts_taker(args[0], true);
    if (choose || pair_taker) choice(f, args, n, tail, j, rest_final, choose, jv);
    bool over = n >= 2 && static_final(args[0]) && dyn_nest < max_dyn_nest;
    // A value that takes all n arguments is called with them once they are
    // evaluated, left to right, as the term machine evaluates the
    // arguments of a head that is not affine before it reduces the call.
    // Only final terms come here when the call of one argument (Lv) is made
    // too, as that evaluates the others; terms that the truth values'
    // branches evaluate count as a nesting.
    bool again = choose && !all_final;
    bool call_all = all_final || !again || spare;
    if (n >= 1) {
      int s = emit({op_dispatch, -1, -1, 0, n | (all_final ? vm_dispatch_final : 0), {reg(f)}});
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
    branch_done(j, apply_terms(f, args, n, tail), tail);
    return join_end(j, tail);
  }

};

}  // namespace

namespace {

// Compiles def as compile_function does, after prepare has told the
// compiler what it knows of the parameters.
vm_code* part_code(const compile_part& p);

// facts: those of the whole body when def is a part of one, else null.
template <class Prepare>
vm_code* compile_with(cell* def, int nparams, cell* body, const unsigned char* letters, Prepare prepare,
                      std::shared_ptr<const body_facts> facts = nullptr) {
  if (!thrush_is_prelude()) return nullptr;
  auto* code = new vm_code();
  code->def = value_of(def);
  code->nparams = nparams;
  compiler c(code);
  c.facts = facts ? std::move(facts) : body_facts_of(def);
  c.spare_letters = ~c.facts->letters & ((uint64_t(1) << 26) - 1);
  c.nregs = nparams;
  c.knowledge.resize(static_cast<size_t>(nparams));
  for (int i = 0; i < nparams; ++i) c.env[letters[i] - 'a'] = i;
  prepare(c);
  c.cx(body, true);
  if (c.failed || !compile_emit(c.code, c.tmpls, c.nregs, code)) {
    delete code;
    return nullptr;
  }
  for (const value& k : code->consts) {
    int64_t v;
    code->const_ints.push_back(leaf_small_int(k.c, &v) ? v : numeral_no_small);
  }
  compile_table_add(code);
  for (compile_part& p : c.parts) {
    p.owner = code;
    parts_queue(std::move(p));
  }
  parts_drain(part_code);
  return code;
}

// The code of a part: the term compiled as the body of a function of its
// free letters, or, where that fails, the term built for the term machine.
vm_code* part_code(const compile_part& p) {
  int n = static_cast<int>(p.letters.size());
  cell* t = p.term.c;
  if (vm_code* code = compile_with(t, n, t, p.letters.data(), [](compiler&) {}, p.facts)) return code;
  return compile_with(t, n, t, p.letters.data(), [](compiler& c) { c.generic_only = true; }, p.facts);
}

}  // namespace

vm_code* compile_function(cell* def, int nparams, cell* body, const unsigned char* letters) {
  return compile_with(def, nparams, body, letters, [](compiler&) {});
}

namespace {

// The code of the lambda lam (with ncaptured free letters and k binders,
// letters giving them in that order, body what follows the binders) as a
// function of all of them, which knows its first binder for Y applied to
// lam with the captured letters put in.
const vm_code* compile_fixpoint(cell* lam, int ncaptured, int k, cell* body, const unsigned char* letters) {
  int nparams = ncaptured + k;
  return compile_with(lam, nparams, body, letters, [&](compiler& c) {
    c.knowledge[ncaptured] = {compiler::shown::fix, static_cast<unsigned char>(k), static_cast<unsigned char>(ncaptured)};
  });
}
}  // namespace

