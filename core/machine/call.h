// The call protocol that both machines follow: how a saturated application
// is taken apart into its head and arguments, what its head names, how a
// built-in is called and how its result may end the run, when the machine's
// argument frames mean the prelude's T, and when a writer may change a value
// in place.  The term machine (machine.cpp, reduce.cpp), the register
// machine (vm.cpp), its compiler (compile.cpp) and the built-ins' frame
// (builtins/frame.h) all ask here, so that they agree.
#pragma once
#include "core/terms/annotate.h"
#include "core/terms/definitions.h"
#include "core/terms/cell.h"
#include "core/terms/shapes.h"

struct builtin;
struct cellmap_node;

// The most arguments a saturated application has: ten parameters, or a
// built-in's seven, or the three of a binder head.
constexpr int reduce_max_args = 12;

// Walks the application x down to its head: the head (a leaf, or a zits mark
// that the walk stops at) in *head and the arguments, first to last, in
// args.  Gives their number, or -1 when there are more than max (args is
// then not filled).
inline int app_args(cell* x, cell** args, int max, cell** head) {
  int n = 0;
  cell* h = x;
  while (!cell_is_leaf(h) && !cell_is_zits_mark(h)) {
    if (n == max) return -1;
    ++n;
    h = cell_left(h);
  }
  *head = h;
  cell* t = x;
  for (int i = n - 1; i >= 0; --i) {
    args[i] = cell_right(t);
    t = cell_left(t);
  }
  return n;
}

// ---- heads ---------------------------------------------------------------------
//
// Three questions are asked of a head, and they differ on purpose:
// - head_is_name: the leaf is looked up as a name (a built-in first, then a
//   definition).  Data leaves, the machine's marks and the binder heads
//   never are.  The compiler resolves such heads, affine or not.
// - head_is_named_call: a name whose arguments are evaluated before the call,
//   so that compiled code may run it: an affine head (K, I, B, ...) takes
//   its arguments unevaluated and is left to the reducer.
// - head_takes_call: a final value with this head, applied to arguments, is
//   a call that the reducer carries out (names, lambdas and data heads such
//   as arrays and numerals), not bracket data, a brace, a mark that ends the
//   run, or an affine head.

// A registry name's first byte: built-ins are named in lower case or begin
// with an underscore, so only those leaves are looked up in the registry.
inline bool tag_may_name_builtin(unsigned t) { return t == '_' || (t >= 'a' && t <= 'z'); }

inline bool head_is_name(const cell* h) {
  if (!cell_is_leaf(h)) return false;
  unsigned t = leaf_raw_bytes(h)[0];
  if (t == 0 || tag_is_data(t) || tag_is_mark(t)) return false;
  return !cell_is_one_byte_leaf(h, tags::lambda) && !cell_is_one_byte_leaf(h, tags::brace);
}

inline bool head_is_named_call(const cell* h) { return head_is_name(h) && !head_is_affine(h); }

inline bool head_takes_call(cell* f) {
  cell* h = f;
  while (!cell_is_leaf(h)) {
    if (cell_is_zits_mark(h)) return false;
    h = cell_left(h);
  }
  unsigned t = leaf_bytes(h)[0];
  if (t == tags::bracket || tag_is_mark(t) || t == tags::brace) return false;
  return !head_is_affine(h);
}

// What the head leaf of a saturated application names, as found from the
// registry (first) and the definitions table; both empty for a name that
// neither holds.  Found entries are cached on the leaf until the tables
// change.
struct head_entry {
  const builtin* row = nullptr;
  cellmap_node* def = nullptr;
};
head_entry look_up_head_slow(cell* h);
// A name leaf's cached entry is read here, on every call of a value; the
// rest (a first look-up, a leaf without a cache) is look_up_head_slow.
inline head_entry look_up_head(cell* h) {
  if (leaf_has_name_cache(h)) {
    const leaf_cache* lc = cell_leaf_cache(h);
    uint64_t gen = definitions_generation();
    if (lc->gen == gen + 1) return {static_cast<const builtin*>(lc->entry), nullptr};
    if (lc->gen == gen) return {nullptr, static_cast<cellmap_node*>(const_cast<void*>(lc->entry))};
  }
  return look_up_head_slow(h);
}

// ---- built-in calls --------------------------------------------------------------

// What a call of a built-in that reaches outside the process or writes
// through addresses does before the built-in runs, by its handler or its
// direct form: one that reaches outside first writes the trace records held
// back, so that whatever it lets see the file finds them there; one that
// may write memory the program names by address counts as a write into a
// leaf's text (core/terms/cell.h), and so does one that reaches outside
// once a stream holds a buffer of the program's (core/terms/registry.h).
void builtin_call_begins(const builtin* row);
// Calls a built-in's handler on its saturated application, whose n
// arguments, first to last, are args (held by the application).  For the
// length of the call each argument holds one more reference, the machine's
// argument list, so that one that nothing else holds shows a count of
// handler_holders to the handler (the in-place test of the writers).  Gives
// the handler's result.
value builtin_invoke(const builtin* row, value app, cell* const* args, int n);
// True for a result that ends the run at once: one headed by a leaf
// beginning with ")" (a memo mark) or "]" (a raised error), that leaf itself
// or an application whose function part it is.  The leaf alone is what a
// nested evaluation (run-time loading's) gives when its run ended by a
// cycle or an abort: the run around it ends with it too.
inline bool value_ends_run(const cell* r) {
  unsigned t = leaf_tag(cell_is_leaf(r) ? r : cell_left(r));
  return t == tags::memo || t == tags::raised;
}
// builtin_invoke, and whether its result ends the run.
inline value builtin_call(const builtin* row, value app, cell* const* args, int n, bool* ends) {
  value out = builtin_invoke(row, static_cast<value&&>(app), args, n);
  *ends = value_ends_run(out.c);
  return out;
}

// ---- writers that change a value in place ------------------------------------
//
// A writer that returns a changed value (cork, the byte writers of bracket
// data and byte strings) may change the value itself, and return it, when
// nothing holds it but its caller's one reference and the references that
// the way of calling adds:
// - a handler (builtins/frame.h) sees three: the application's, the
//   machine's argument list's and the handler's own handle;
// - the register machine's direct call of cork's work sees one, the
//   register's, which the call takes over.
constexpr uint64_t handler_holders = 3;
constexpr uint64_t direct_holders = 1;
inline bool leaf_unshared(const cell* x, uint64_t holders) { return cell_is_leaf(x) && cell_count(x) == holders; }

// ---- argument frames ----------------------------------------------------------

// An argument frame stands for (T a): the evaluated function part v meets it
// as ((T a) v), which the prelude's T\a\b\b a turns into (v a).  True while
// T has that form (or no definition), so that the machine makes (v a) at once
// and compiled code may apply a value to more arguments than it takes; a
// program that defines T anew gets ((T a) v) reduced by its own T, and no
// compiled code.
bool thrush_is_prelude();
