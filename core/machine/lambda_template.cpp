#include "core/machine/lambda_template.h"

#include <unordered_map>
#include <vector>

#include "core/machine/call.h"
#include "core/machine/compile.h"
#include "core/machine/machine_state.h"
#include "core/terms/annotate.h"
#include "core/terms/names.h"

namespace {

// The most binders that one function takes at once, and the cells of a
// template term searched for lambdas.
constexpr int max_binders = 8;
constexpr int max_walk = 512;

// One step of the test that a value is the template with values put in:
// the part of the value it looks at (found from the part that an earlier
// step looked at, or the value itself) and what that part must be.
enum : uint8_t { step_same, step_letter, step_app, step_lambda, step_brace };
enum : uint8_t { from_value, from_left, from_right, from_left_right };
struct match_step {
  const cell* t;      // the template's part
  uint8_t what;
  uint8_t from;
  uint8_t letter;     // step_letter: its index, 0 to 25
  int16_t parent;     // the step whose part this one is found from
};
constexpr size_t max_steps = 256;
// The most templates found by one head cell.  Lambdas that substitution
// makes anew share the head cell (\ x) of the term they come from, and so
// do the templates of code compiled for each of them: past this many, the
// oldest is no longer found, so that a look-up costs the same at every
// call however many were compiled.
constexpr size_t max_per_head = 8;

}  // namespace

// Named outside this file by the closures of compiled code.
struct lambda_template {
  cell* term;                       // the lambda, with free letters
  std::vector<match_step> steps;    // the test, in the order of substitution's walk
  uint64_t captured;                // its free letters
  int ncaptured;
  int depth;                        // its leading distinct binders (letters)
  unsigned char letters[26 + max_binders];  // the free letters, a to z, then the binders
  const vm_code* code[max_binders + 1] = {};
  bool tried[max_binders + 1] = {};
  bool once;                        // each free letter occurs once in the term
};

// Named outside this file by the machine's state, which holds it.
struct template_table {
  // By the cell (\ x) that heads the lambda: a value built from the
  // template shares it.
  std::unordered_map<const cell*, std::vector<lambda_template*>> by_head;
  size_t noted = 0, compiled = 0;
  lambda_template* last = nullptr;
  // Templates of retired code: no longer found, but kept for the closures
  // of activations that still run that code.
  std::vector<lambda_template*> retired;
};

namespace {

// Kept in the machine's state (its reset empties it); never destroyed.
template_table& table() {
  template_table*& t = machine_state_global.templates;
  if (!t) t = new template_table();
  return *t;
}


bool plan_steps(const cell* t, uint64_t active, int parent, uint8_t from, std::vector<match_step>& steps);

void note_lambda(cell* lam) {
  uint64_t mask = cell_mask(lam);
  unsigned char first;
  if (!mask || (mask >> 26) || !leaf_letter(cell_right(cell_left(lam)), &first)) return;
  template_table& t = table();
  std::vector<lambda_template*>& same = t.by_head[cell_left(lam)];
  for (lambda_template* e : same)
    if (e->term == lam) return;
  auto* e = new lambda_template();
  e->term = lam;
  e->captured = mask;
  e->ncaptured = 0;
  for (int l = 0; l < 26; ++l)
    if (mask & (uint64_t(1) << l)) e->letters[e->ncaptured++] = static_cast<unsigned char>('a' + l);
  // The binders the code may take at once: distinct letters, and no more
  // parameters than a call passes.
  e->depth = 0;
  cell* c = lam;
  while (e->depth < max_binders && e->ncaptured + e->depth < reduce_max_args && value_form(c) == form::lambda) {
    unsigned char b;
    if (!leaf_letter(cell_right(cell_left(c)), &b)) break;
    bool repeated = false;
    for (int i = 0; i < e->depth; ++i) repeated |= e->letters[e->ncaptured + i] == b;
    if (repeated) break;
    e->letters[e->ncaptured + e->depth++] = b;
    c = cell_right(c);
  }
  if (e->depth == 0 || e->ncaptured >= reduce_max_args || !plan_steps(lam, mask, -1, from_value, e->steps)) {
    delete e;
    return;
  }
  // Substitution puts one reference to a value in at each occurrence of
  // its letter; a closure (closure.h) holds one.
  int uses[26] = {};
  for (const match_step& st : e->steps)
    if (st.what == step_letter) ++uses[st.letter];
  e->once = true;
  for (int i = 0; i < e->ncaptured; ++i) e->once &= uses[e->letters[i] - 'a'] == 1;
  if (same.size() >= max_per_head) {
    // Kept for the closures that running code holds, as retired ones are.
    lambda_template* oldest = same.front();
    if (t.last == oldest) t.last = nullptr;
    t.retired.push_back(oldest);
    same.erase(same.begin());
  }
  same.push_back(e);
  ++t.noted;
}

// Every lambda with free letters in the term, within the walk's bound.
void note_lambdas_in(cell* term) {
  std::vector<cell*> todo{term};
  int budget = max_walk;
  while (!todo.empty() && --budget >= 0) {
    cell* c = todo.back();
    todo.pop_back();
    value_annotate(c);
    if (cell_is_leaf(c) || cell_is_zits_mark(c) || !cell_mask(c)) continue;
    if (value_form(c) == form::lambda) note_lambda(c);
    todo.push_back(cell_right(c));
    todo.push_back(cell_left(c));
  }
}

// The steps that test whether a value is the term that substitution builds
// from t with values put in for the letters `active`: the same walk as
// substitution's, which shares every part that holds none of the letters
// and puts the same value at every occurrence of a letter.  False when
// there are too many.
bool plan_steps(const cell* t, uint64_t active, int parent, uint8_t from, std::vector<match_step>& steps) {
  if (steps.size() >= max_steps) return false;
  uint64_t here = cell_mask(t) & active;
  int me = static_cast<int>(steps.size());
  match_step st{t, step_same, from, 0, static_cast<int16_t>(parent)};
  if (!here) {
    steps.push_back(st);
    return true;
  }
  if (cell_is_leaf(t)) {
    unsigned l = leaf_tag(t);
    if (l < 'a' || l > 'z') return false;
    st.what = step_letter;
    st.letter = static_cast<uint8_t>(l - 'a');
    steps.push_back(st);
    return true;
  }
  if (cell_is_zits_mark(t)) return false;
  switch (value_form(t)) {
    case form::lambda: {
      unsigned y = leaf_tag(cell_right(cell_left(t)));
      uint64_t inner = (y >= 'a' && y <= 'z') ? active & ~(uint64_t(1) << (y - 'a')) : active;
      st.what = step_lambda;
      steps.push_back(st);
      return plan_steps(cell_right(t), inner, me, from_right, steps);
    }
    case form::brace: {
      unsigned a = leaf_tag(cell_right(cell_left(cell_left(t))));
      uint64_t inner = (a >= 'a' && a <= 'z') ? active & ~(uint64_t(1) << (a - 'a')) : active;
      st.what = step_brace;
      steps.push_back(st);
      return plan_steps(cell_right(cell_left(t)), active, me, from_left_right, steps) &&
             plan_steps(cell_right(t), inner, me, from_right, steps);
    }
    case form::other:
      break;
  }
  st.what = step_app;
  steps.push_back(st);
  return plan_steps(cell_left(t), active, me, from_left, steps) && plan_steps(cell_right(t), active, me, from_right, steps);
}

// An application part of the value that a value put in may be held by:
// held by its whole alone (the root excepted: the caller knows its
// holders), so that when the call drops the lambda, the values it holds are
// held as the term machine's reduct would hold them (see
// lambda_template_code).
inline bool own_part(const cell* v, bool root) {
  return !cell_is_leaf(v) && !cell_is_zits_mark(v) && (root || cell_count(v) == 1);
}

// Whether f is the template with values put in (found in vals).
bool built_from(const std::vector<match_step>& steps, const cell* f, cell** vals) {
  const cell* parts[max_steps];
  for (size_t i = 0; i < steps.size(); ++i) {
    const match_step& s = steps[i];
    const cell* v = f;
    if (s.from != from_value) {
      const cell* p = parts[s.parent];
      v = s.from == from_left ? cell_left(p) : s.from == from_right ? cell_right(p) : cell_right(cell_left(p));
    }
    parts[i] = v;
    switch (s.what) {
      case step_same:
        if (v != s.t) return false;
        break;
      case step_letter: {
        cell*& slot = vals[s.letter];
        if (slot && slot != v) return false;
        slot = const_cast<cell*>(v);
        break;
      }
      case step_app:
        if (!own_part(v, i == 0)) return false;
        break;
      case step_lambda:
        if (!own_part(v, i == 0) || cell_left(v) != cell_left(s.t)) return false;
        break;
      case step_brace: {
        if (!own_part(v, i == 0)) return false;
        const cell* vl = cell_left(v);
        if (!own_part(vl, false) || cell_left(vl) != cell_left(cell_left(s.t))) return false;
        break;
      }
    }
  }
  return true;
}

// The template's code for n arguments, compiled on first request.
const vm_code* template_code(lambda_template& e, int n) {
  if (e.tried[n]) return e.code[n];
  e.tried[n] = true;
  cell* body = e.term;
  for (int i = 0; i < n; ++i) body = cell_right(body);
  e.code[n] = compile_function(e.term, e.ncaptured + n, body, e.letters);
  if (e.code[n]) ++table().compiled;
  return e.code[n];
}

}  // namespace

void lambda_templates_note(const vm_code* code) {
  for (const vm_template& tp : code->templates) note_lambdas_in(tp.term.c);
}

namespace {

// What lambda_template_takes found, for the call that follows it at once:
// the lambda is held by the caller's register meanwhile, so the same
// address is the same cell.  Any request takes it and clears it.
struct last_answer {
  const cell* f = nullptr;
  int n = 0;
  const vm_code* code = nullptr;
  int ncaptured = 0;
  cell* captured[reduce_max_args];
} last;

// Whether f is the template e with values put in (and nothing else holds
// its parts), given n arguments: *code its code for them (null when it has
// none), the values in captured.
bool try_template(lambda_template& e, cell* f, int n, cell** captured, int* ncaptured, const vm_code** code) {
  if (n > e.depth) return false;
  cell* vals[26] = {};
  if (!built_from(e.steps, f, vals)) return false;
  // The values put in are final and closed, as the code's parameters must
  // be and as substitution's values are.  A part with free letters may
  // match a letter of the template when the lambda's own binder (shared
  // with the template's: the head cell is the same) binds them: that value
  // is another lambda, whose body uses its binder where the template's
  // code would use a captured value.
  for (int i = 0; i < e.ncaptured; ++i) {
    cell* v = vals[e.letters[i] - 'a'];
    if (!v || !value_is_final(v) || !value_is_closed(v)) return false;
  }
  *code = template_code(e, n);
  for (int i = 0; i < e.ncaptured; ++i) captured[i] = vals[e.letters[i] - 'a'];
  *ncaptured = e.ncaptured;
  return true;
}

}  // namespace

void lambda_template_forget_answer() { last.f = nullptr; }

lambda_template* lambda_template_once(const cell* term) {
  template_table& t = table();
  if (t.by_head.empty() || cell_is_leaf(term) || cell_is_zits_mark(term)) return nullptr;
  auto it = t.by_head.find(cell_left(term));
  if (it == t.by_head.end()) return nullptr;
  for (lambda_template* e : it->second)
    if (e->term == term) return e->once ? e : nullptr;
  return nullptr;
}

int lambda_template_captured(const lambda_template* e, const unsigned char** letters) {
  *letters = e->letters;
  return e->ncaptured;
}

const vm_code* lambda_template_code_for(lambda_template* e, int n) {
  return n >= 1 && n <= e->depth ? template_code(*e, n) : nullptr;
}

const vm_code* lambda_template_code(cell* f, int n, cell** captured, int* ncaptured) {
  // The code runs a lambda that nothing else holds.  The term machine's
  // reduct shares the lambda's parts that hold no binder, and with them the
  // references to the values put in, where the code builds those parts anew
  // from its registers: the counts agree only when the lambda dies at the
  // call.
  bool unshared = cell_count(f) == 1;
  if (last.f) {
    bool same = unshared && last.f == f && last.n == n;
    last.f = nullptr;
    if (same) {
      for (int i = 0; i < last.ncaptured; ++i) captured[i] = last.captured[i];
      *ncaptured = last.ncaptured;
      return last.code;
    }
  }
  template_table& t = table();
  if (!unshared || t.by_head.empty() || n < 1 || n > max_binders) return nullptr;
  // The template found last first (a loop calls the lambdas of one
  // template), then those of the lambda's head cell.
  const vm_code* code = nullptr;
  if (t.last && cell_left(t.last->term) == cell_left(f) && try_template(*t.last, f, n, captured, ncaptured, &code))
    return code;
  auto it = t.by_head.find(cell_left(f));
  if (it == t.by_head.end()) return nullptr;
  // Compiling a template's code may note more templates: the list is
  // not walked past a match.
  for (lambda_template* e : it->second) {
    if (e == t.last || !try_template(*e, f, n, captured, ncaptured, &code)) continue;
    t.last = e;
    return code;
  }
  return nullptr;
}

bool lambda_template_takes(cell* f, int n) {
  const vm_code* code = lambda_template_code(f, n, last.captured, &last.ncaptured);
  if (!code) return false;
  last.f = f;
  last.n = n;
  last.code = code;
  return true;
}

void lambda_templates_retire() {
  lambda_template_forget_answer();
  template_table& t = table();
  for (auto& [head, list] : t.by_head) t.retired.insert(t.retired.end(), list.begin(), list.end());
  t.by_head.clear();
  t.last = nullptr;
}

void lambda_templates_forget() {
  lambda_templates_retire();
  template_table& t = table();
  for (lambda_template* e : t.retired) delete e;
  t.retired.clear();
  t.noted = t.compiled = 0;
}

size_t lambda_templates_noted() { return table().noted; }
size_t lambda_templates_compiled() { return table().compiled; }

namespace {
// The compiler tells the templates of each function it compiles, and of its
// retiring and forgetting, through its observer, so that it need not
// include this module.
struct observing {
  observing() { compile_observe({lambda_templates_note, lambda_templates_retire, lambda_templates_forget}); }
} const observing_compiler;
}  // namespace
