#include "core/machine/closure.h"

#include <cstdlib>

#include "core/machine/call.h"
#include "core/machine/continuation.h"
#include "core/machine/lambda_template.h"
#include "core/machine/subst.h"
#include "core/terms/annotate.h"

namespace {

// A closure's block: its template, and the values put in for the template's
// free letters in the order of its code's first parameters (register words:
// numbers, or owned references).  The register holds its address with
// bit 1 set.
struct closure_block {
  const vm_template* tp;
  int n;
  cell* vals[reduce_max_args];
};

// Freed blocks, kept for the next closures: a loop makes and drops one at
// every step.  The list is as long as the most closures alive at once.
closure_block* spare = nullptr;
uint64_t made = 0;

closure_block* block_new() {
#ifdef VORN_SANITIZE
  // The sanitizer build tracks every block on its own.
  return static_cast<closure_block*>(std::malloc(sizeof(closure_block)));
#endif
  closure_block* b = spare;
  if (b) {
    spare = *reinterpret_cast<closure_block**>(b);
    return b;
  }
  return static_cast<closure_block*>(std::malloc(sizeof(closure_block)));
}

void block_free(closure_block* b) {
#ifdef VORN_SANITIZE
  return std::free(b);
#endif
  *reinterpret_cast<closure_block**>(b) = spare;
  spare = b;
}

closure_block* block_of(cell* w) { return reinterpret_cast<closure_block*>(reinterpret_cast<uintptr_t>(w) & ~uintptr_t(3)); }
cell* word_of(closure_block* b) { return reinterpret_cast<cell*>(reinterpret_cast<uintptr_t>(b) | 2); }

// Whether the template may be a closure: a whole lambda, noted as a lambda
// template whose free letters are exactly the letters the template puts in,
// each occurring once.  Found once per template.
void closure_prepare(const vm_template& tp) {
  tp.closure = 0;
  cell* term = tp.term.c;
  if (cell_is_leaf(term) || cell_is_zits_mark(term) || value_form(term) != form::lambda) return;
  lambda_template* e = lambda_template_once(term);
  if (!e) return;
  const unsigned char* letters;
  int nc = lambda_template_captured(e, &letters);
  if (nc != static_cast<int>(tp.regs.size())) return;
  uint32_t seen = 0;
  for (size_t k = 0; k < tp.regs.size(); ++k) {
    int letter = tp.regs[k] >> 16;
    int i = 0;
    while (i < nc && letters[i] != letter) ++i;
    if (i == nc || (seen >> i) & 1) return;
    seen |= uint32_t(1) << i;
    tp.slot[k] = static_cast<unsigned char>(i);
  }
  tp.lambda = e;
  tp.closure = 1;
}

// A value that a closure may hold: a number in the word, or a closed,
// final term (as the template's code takes its first parameters).
bool closure_value(const cell* v) {
  if (reg_is_int(v)) return true;
  return v && !reg_is_closure(v) && value_is_final(v) && value_is_closed(v);
}

}  // namespace

cell* closure_make(const vm_code* code, cell** R, int t) {
  const vm_template& tp = code->templates[static_cast<size_t>(t)];
  if (tp.closure < 0) closure_prepare(tp);
  if (!tp.closure) return nullptr;
  for (int32_t u : tp.regs)
    if (!closure_value(R[u & vm_reg_mask])) return nullptr;
  closure_block* b = block_new();
  if (!b) return nullptr;
  ++made;
  b->tp = &tp;
  b->n = static_cast<int>(tp.regs.size());
  // As a template's term is built: every use that is not a register's
  // last shares its value, a number becoming the register's leaf first so
  // that every holder has the same cell; then the last uses take the
  // registers' values over.
  for (size_t k = 0; k < tp.regs.size(); ++k) {
    int32_t u = tp.regs[k];
    if (u & vm_move_bit) continue;
    cell*& r = R[u & vm_reg_mask];
    if (reg_is_int(r)) r = reg_int_leaf(reg_int(r));
    cell_retain(r);
    b->vals[tp.slot[k]] = r;
  }
  for (size_t k = 0; k < tp.regs.size(); ++k) {
    int32_t u = tp.regs[k];
    if (!(u & vm_move_bit)) continue;
    cell*& r = R[u & vm_reg_mask];
    b->vals[tp.slot[k]] = r;
    r = nullptr;
  }
  return word_of(b);
}

cell* closure_term(cell* w) {
  closure_block* b = block_of(w);
  const unsigned char* letters;
  lambda_template_captured(b->tp->lambda, &letters);
  cell* vals[reduce_max_args];
  for (int i = 0; i < b->n; ++i) vals[i] = reg_is_int(b->vals[i]) ? reg_int_leaf(reg_int(b->vals[i])) : b->vals[i];
  value v = value_subst_many(value_of(b->tp->term.c), vals, letters, b->n);
  for (int i = 0; i < b->n; ++i) cell_release(vals[i]);
  block_free(b);
  return v.take();
}

const vm_code* closure_code(cell* w, int n) { return lambda_template_code_for(block_of(w)->tp->lambda, n); }

int closure_values(cell* w, cell** out) {
  closure_block* b = block_of(w);
  int n = b->n;
  for (int i = 0; i < n; ++i) out[i] = b->vals[i];
  block_free(b);
  return n;
}

void reg_closure_free(cell* w) {
  closure_block* b = block_of(w);
  for (int i = 0; i < b->n; ++i) reg_release(b->vals[i]);
  block_free(b);
}

uint64_t closures_made() { return made; }
