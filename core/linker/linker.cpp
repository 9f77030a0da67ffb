#include "core/linker/linker.h"

#include <bit>
#include <utility>

#include "core/terms/annotate.h"
#include "core/terms/definitions.h"
#include "core/terms/intern.h"
#include "core/linker/layouts.h"
#include "core/linker/link_passes.h"
#include "core/reader/program_load.h"
#include "core/linker/name_sets.h"
#include "core/terms/names.h"
#include "core/values/printer.h"
#include "support/excerpt.h"
#include "support/fdout.h"
#include "support/containers.h"

namespace {

str cell_text(cell* c) { return leaf_text(value_of(c)); }


// Calls f(name) for every name of a name set, in ascending order.
template <class F>
void each_name(const value& set, F f) {
  for (cell* s = set.c; !cell_is_leaf(s); s = cell_right(s)) f(cell_text(cell_left(s)));
}

// Adds to `next` every user of d that is not in the closure yet.
void add_users(const strmulti& users, const str& d, const strset& closure, strset& next) {
  strmap_node* end = users.upper(d);
  for (strmap_node* it = users.lower(d); it != end;) {
    if (!it) {
      fdout_put_text(fdout_stdout, "This is an error!\n");
      fdout_put_str(fdout_stdout, str_cat(str_from_text("This is the fori at the point of the error: ["), d, str_from_text("]\n")));
      assert_fail("s", 1675);
    }
    strmap_node* u = tree_next(it);
    if (!closure.find(u->val)) next.insert(u->val);
  }
}

// ---- checks of one definition ------------------------------------------------

bool funky_ok(cellmap_node* n, report& out) {
  value found = build_find_funky(n->val);
  if (cell_is_leaf(found)) return true;
  str shown = value_show(std::move(found));
  str tip = clip_balanced_no_wings(shown);
  if (str_len(n->key) == 0)
    return report_failed(out, "funky", str_cat(str_from_text("Funky key in expression "), shown, str_from_text(".")), str(), std::move(tip));
  str say = str_cat(str_cat(str_from_text("Funky key in expression "), shown, str_from_text(" in function ")), n->key, str_from_text("."));
  return report_failed(out, "funky", std::move(say), clip_text(n->key), std::move(tip));
}

value letter_leaf(unsigned char c) { return leaf_from_bytes(&c, 1); }

bool place_locals(cellmap_node* n, report& out) {
  value locals = name_set_bound(n->val);
  value letters = name_set_bound_letters(n->val);
  if (name_set_count(locals) + name_set_count(letters) > 26) {
    if (str_len(n->key) == 0) return report_failed(out, "place", str_from_text("Place error."));
    return report_failed(out, "place", str_cat(str_from_text("Place error in function "), n->key, str_from_text(".")), clip_text(n->key));
  }
  each_name(locals, [&](str g) {
    unsigned char c = 'a';
    while (name_set_has(letters, letter_leaf(c))) ++c;
    letters = name_set_insert(std::move(letters), letter_leaf(c));
    n->val = build_rename_local(std::move(n->val), name_unbracket(std::move(g)), c);
  });
  return true;
}

bool arity_ok(cellmap_node* n, report& out) {
  if (cell_lambda_count(n->val.c) <= 10) return true;
  return report_failed(out, "arity", str_cat(str_from_text("Arity of function "), n->key, str_from_text(" may not exceed ten.")), clip_text(n->key));
}

bool local_error(report& out, const str& key, unsigned char letter, str (*clip)(str)) {
  str x = str_of_char(letter);
  if (str_len(key) == 0) return report_failed(out, "local", str_cat(str_from_text("Local variable "), x, str_from_text(" unbound.")), str(), x);
  str say = str_cat(str_cat(str_from_text("Local variable "), x, str_from_text(" unbound in function ")), key, str_from_text("."));
  return report_failed(out, "local", std::move(say), clip(key), x);
}

}  // namespace

void link_split_pairs(cellmap& table) {
  cellmap_each(table, [](cellmap_node* n) { n->val = build_split_pairs(std::move(n->val)); });
}

bool link_check_funky(const cellmap& table, report& out) { return cellmap_every(table, funky_ok, out); }

bool link_alive_failed(report& out, const str& undefined, const str& referrer, bool at_run_time) {
  str shown = str_len(referrer) == 0 ? str_from_text("TOP") : referrer;
  const char* uses = at_run_time ? " references undefined function " : " references undefined ";
  str say = str_cat(str_cat(str_from_text("Alive function "), shown, str_from_text(uses)), name_bracket(undefined), str_from_text("."));
  return report_failed(out, "alive", std::move(say), clip_text(shown), clip_text(undefined));
}

bool link_walk_from_main(const cellmap& table, const cellmap* outer, str& undefined, str& referrer) {
  strmap waiting;
  strset visited;
  waiting.at(str()) = str_from_text("nowhere");
  bool ok = true;
  while (waiting.root) {
    strmap_node* first = waiting.begin();
    str name = first->key;
    str by = first->val;
    waiting.erase(first);
    visited.insert(name);
    if (cellmap_node* d = table.find(name)) {
      each_name(name_set_free(d->val), [&](str m) {
        if (!visited.find(m)) waiting.at(std::move(m)) = name;
      });
      continue;
    }
    if (outer && (*outer).find(name)) continue;
    undefined = std::move(name);
    referrer = std::move(by);
    ok = false;
    break;
  }
  return ok;
}

strset link_broken_closure(const cellmap& table, const cellmap* outer, const cellmap* kept) {
  strmulti users;
  strset broken, closure;
  cellmap_each(table, [&](cellmap_node* n) {
    each_name(name_set_free(n->val), [&](str m) {
      if (!table.find(m) && !(outer && (*outer).find(m))) broken.insert(n->key);
      users.insert_multi(std::move(m), n->key);
    });
  });
  while (broken.root) {
    strset next;
    for (strset_node* it = broken.begin(); it;) {
      strset_node* d = tree_next(it);
      closure.insert(d->key);
      if (!(kept && (*kept).find(d->key))) add_users(users, d->key, closure, next);
    }
    broken = std::move(next);
  }
  return closure;
}

bool link_place_locals(cellmap& table, report& out) { return cellmap_every(table, place_locals, out); }
bool link_check_arity(const cellmap& table, report& out) { return cellmap_every(table, arity_ok, out); }

bool link_quote(cellmap& table, evaluator evaluate, str* undefined, str* where) {
  for (cellmap_node* n = table.begin(); n;) {
    str key = n->key;
    value body = build_quote_body(key, n->val, evaluate, undefined);
    if (cellmap_node* now = table.find(key)) now->val = std::move(body);
    if (undefined && str_len(*undefined) != 0) {
      *where = std::move(key);
      return false;
    }
    n = table.upper(key);
  }
  return true;
}

bool link_check_closed(const cellmap& table, str (*clip)(str), report& out) {
  auto closed = [clip](cellmap_node* n, report& r) {
    value_annotate(n->val.c);
    uint64_t mask = cell_mask(n->val.c);
    return mask == 0 || local_error(r, n->key, static_cast<unsigned char>('a' + std::countr_zero(mask)), clip);
  };
  return cellmap_every(table, closed, out);
}

namespace {

void store_layouts() { definitions_get().at(str_from_text("_")) = leaf_from_str(c_layouts()); }

// ---- alive ------------------------------------------------------------------

bool check_alive(report& out) {
  str undefined, referrer;
  if (link_walk_from_main(definitions_get(), nullptr, undefined, referrer)) return true;
  // The referrer is a definition that was visited; only a missing main
  // expression (whose referrer is no definition) could break that.
  if (!definitions_get().find(referrer)) assert_fail("b", 4758);
  return link_alive_failed(out, undefined, referrer, false);
}

// ---- pruning ----------------------------------------------------------------

// Drops, silently, every definition that uses an undefined name and every
// definition that uses one of those, directly or through others; a prelude
// name gets its prelude body back instead.  The snapshot is emptied.
void prune() {
  // A prelude name whose new definition is broken gets its prelude body
  // back, so it breaks none of its users: otherwise every built-in
  // placeholder would go with a broken Z, and prelude bodies would be left
  // naming built-ins that are gone.  The snapshot holds the placeholders
  // too, but none of them is ever broken: the one name they use is Z,
  // which the snapshot holds, and no text can define a built-in's name.
  cellmap& snapshot = prelude_snapshot_get();
  strset removal = link_broken_closure(definitions_get(), nullptr, &snapshot);
  if (removal.find(str())) assert_fail("b", 4823);
  for (strset_node* it = removal.begin(); it;) {
    str d = tree_next(it)->key;
    cellmap_node* node = definitions_get().find(d);
    if (cellmap_node* kept = snapshot.find(d)) node->val = kept->val;
    else definitions_erase(node);
  }
  snapshot.clear();
}

// ---- local, before any evaluation --------------------------------------------

// The local check without annotating anything: the free one-letter names of
// the body are its unbound variables (no definition has such a name), and
// the smallest of them is the lowest bit of the mask.  Used before the
// back-quotes are handled, when annotations cached in name leaves could
// still go stale.
bool local_ok_unannotated(cellmap_node* n, report& out) {
  value free = name_set_free(n->val);
  for (cell* s = free.c; !cell_is_leaf(s); s = cell_right(s)) {
    cell* name = cell_left(s);
    if (name_is_variable(cell_text(name))) return local_error(out, n->key, leaf_raw_bytes(name)[0], clip_balanced);
  }
  return true;
}

// ---- intern ---------------------------------------------------------------------

void intern() {
  intern_clear();
  cellmap_each(definitions_get(), [](cellmap_node* n) { n->val = intern_value(std::move(n->val)); });
  intern_remove_nonfinal();
}

bool run_steps(report& out, evaluator evaluate) {
  store_layouts();
  link_split_pairs(definitions_get());
  if (!link_check_funky(definitions_get(), out) || !check_alive(out)) return false;
  prune();
  // A body left open by the place step must never reach link-time
  // evaluation: the reducer takes only closed terms.  Such a link fails
  // with "local" anyway, so it fails here, before anything is evaluated.
  if (!link_place_locals(definitions_get(), out) || !link_check_arity(definitions_get(), out) ||
      !cellmap_every(definitions_get(), local_ok_unannotated, out))
    return false;
  link_quote(definitions_get(), evaluate);
  intern();
  if (!link_check_closed(definitions_get(), clip_balanced, out)) return false;
  cellmap_each(definitions_get(), [](cellmap_node* n) { value_annotate(n->val.c); });
  return true;
}

}  // namespace

report program_link(evaluator evaluate) {
  report out = report_make();
  run_steps(out, evaluate);
  return out;
}

void program_link(report* out, evaluator evaluate) { *out = program_link(evaluate); }
