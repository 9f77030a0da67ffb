#include "core/machine/call.h"

#include "core/machine/machine_state.h"
#include "core/terms/registry.h"
#include "core/terms/definitions.h"
#include "support/fdout.h"

void builtin_call_begins(const builtin* row) {
  if (row->outside) bug_note_flush();
  // Counted before the call, so that a write that an interrupt cuts short
  // counts too; nothing reads the count while the built-in runs.
  if (row->writes || (row->outside && builtins_stream_buffers_lent())) leaf_texts_written_through_address();
}

// Every built-in call, from either machine, tests for a pending interrupt
// before the handler runs (an argument's evaluation may have raised one,
// and the handler may block) and after it (a call that an interrupt ended
// gives a result that the program must never see).
value builtin_invoke(const builtin* row, value app, cell* const* args, int n) {
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  if (row->outside || row->writes) builtin_call_begins(row);
  for (int i = 0; i < n; ++i) cell_retain(args[i]);
  value out;
  row->fn(&out, &app);
  for (int i = 0; i < n; ++i) cell_release(args[i]);
  if (interrupt_pending.load(std::memory_order_relaxed)) eval_take_interrupt();
  CHECK_B(out.c != nullptr);
  return out;
}

head_entry look_up_head_slow(cell* h) {
  head_entry e;
  leaf_cache none{nullptr, 0};  // leaves without a name cache (bracket texts) look up every time
  leaf_cache* lc = leaf_has_name_cache(h) ? cell_leaf_cache(h) : &none;
  uint64_t gen = definitions_generation();
  uint64_t cached = leaf_cache_gen(lc);
  if (cached == gen + 1) {
    e.row = static_cast<const builtin*>(lc->entry);
    return e;
  }
  if (cached == gen) {
    e.def = static_cast<cellmap_node*>(const_cast<void*>(lc->entry));
    return e;
  }
  // Fresh leaves of one-byte names (the truth values that every comparison
  // makes, I, Z) come with empty caches; no built-in has such a name.
  unsigned b = leaf_raw_bytes(h)[0];
  if (b != 0 && leaf_raw_bytes(h)[1] == 0) {
    if ((e.def = definitions_byte_node(static_cast<unsigned char>(b)))) leaf_cache_store(lc, e.def, gen);
    return e;
  }
  str text = leaf_text(value_of(h));
  if (tag_may_name_builtin(b)) {
    if (builtinmap_node* n = builtins_get().find(text)) {
      leaf_cache_store(lc, &n->val, gen + 1);
      e.row = &n->val;
      return e;
    }
  }
  if (cellmap_node* n = definitions_get().find(text)) {
    leaf_cache_store(lc, n, gen);
    e.def = n;
  }
  return e;
}

namespace {

bool one_letter_leaf(const cell* c, unsigned char* letter) {
  if (!cell_is_leaf(c)) return false;
  unsigned b = leaf_raw_bytes(c)[0];
  if (b < 'a' || b > 'z' || leaf_raw_bytes(c)[1] != 0) return false;
  *letter = static_cast<unsigned char>(b);
  return true;
}

// \p\q\(q p) with two distinct letters.
bool is_prelude_t(const cell* d) {
  unsigned char p, q, f, x;
  if (value_form(d) != form::lambda || !one_letter_leaf(cell_right(cell_left(d)), &p)) return false;
  d = cell_right(d);
  if (value_form(d) != form::lambda || !one_letter_leaf(cell_right(cell_left(d)), &q)) return false;
  d = cell_right(d);
  if (cell_is_leaf(d) || !one_letter_leaf(cell_left(d), &f) || !one_letter_leaf(cell_right(d), &x)) return false;
  return p != q && f == q && x == p;
}

}  // namespace

bool thrush_is_prelude() {
  machine_state::thrush_entry& t_seen = machine_state_global.thrush;
  uint64_t gen = definitions_generation();
  if (t_seen.gen != gen) {
    cellmap_node* n = definitions_byte_node(tags::thrush);
    t_seen = {gen, n ? &n->val : nullptr, nullptr, true};
  }
  if (!t_seen.def) return true;
  const cell* d = t_seen.def->c;
  if (d != t_seen.body) {
    t_seen.body = d;
    t_seen.plain = is_prelude_t(d);
  }
  return t_seen.plain;
}
