#include "builtins/language/runtime_load.h"

#include <string>
#include <utility>
#include <vector>

#include "core/terms/annotate.h"
#include "core/terms/cellmaps.h"
#include "core/reader/checker.h"
#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/terms/intern.h"
#include "core/terms/kinds.h"
#include "core/linker/link_passes.h"
#include "core/linker/linker.h"
#include "core/reader/program_load.h"
#include "core/machine/machine.h"
#include "core/terms/names.h"
#include "core/values/post.h"
#include "core/values/zits.h"
#include "support/check.h"
#include "support/excerpt.h"
#include "support/native_stack.h"
#include "support/platform.h"
#include "support/containers.h"

namespace {


// The working state of one call; nothing of it outlives the call.
struct load_call {
  bool walk;
  report rep = report_make();  // the failure, its way set from the start
  // The text's own program tables, a second instance beside the global
  // one: name -> body ("" is the main expression), and the names the text
  // defines in the marked form.
  program_tables own;
  cellmap& table = own.definitions;
  strset& marks = own.marked_names;
  std::vector<str> new_marks;  // marks that the merge added to the global set
  // Definitions that evaluations of the quote step made and the merge
  // replaced, with the bodies they had.
  std::vector<std::pair<str, value>> replaced;

  explicit load_call(bool w) : walk(w) {}
  load_call(const load_call&) = delete;
  load_call& operator=(const load_call&) = delete;
};

bool fail(load_call& c, const char* type, str say, str vip = str(), str tip = str()) {
  return report_failed(c.rep, type, std::move(say), std::move(vip), std::move(tip));
}

// "roads": the text defines a name that is defined already.
bool redefinition_failed(load_call& c, const str& name) {
  str say = str_cat(str_from_text("Attempt to redefine function "), name, str_from_text(" using the road function."));
  return fail(c, "roads", std::move(say), clip_text(name));
}

// ---- reading the text -------------------------------------------------------

bool check_syntax(load_call& c, const str& raw) {
  report checked = report_make();
  int64_t pos = 0;
  if (source_check_brackets(raw, checked, pos)) return true;
  str way = str_is(checked.type, "match") ? str_from_text("yes") : c.rep.way;
  c.rep = std::move(checked);
  c.rep.way = std::move(way);
  return false;
}

// One definition piece.  Pieces of another shape and names that cannot be
// defined are skipped; one-letter lower-case names and the two syntax heads
// fail the call.  The registry is not consulted: the built-ins' names are
// defined already, which the redefinition check refuses.
bool read_piece(load_call& c, const value& p, int64_t pos) {
  definition_piece d;
  if (!definition_piece_read(p, d)) return true;
  if (name_is_variable(d.key)) {
    piece_lower_report(c.rep, d.key, pos);
    return false;
  }
  if (str_is(d.key, "\\") || str_is(d.key, "{"))
    return fail(c, "built", str_cat(str_from_text("Built in function "), d.key, str_from_text(" cannot be re-defined.")),
                piece_position_text(pos), clip_text(d.key));
  definition_piece_store(std::move(d), c.own);
  return true;
}

// Numbers the back-quotes, squeezes and splits the text, and fills the
// private table with the main expression and the definitions.
bool read_text(load_call& c, str raw) {
  program_pieces pieces(std::move(raw));
  c.table.at(str()) = pieces_main(pieces);
  value term;
  int64_t pos;
  bool ok = true;
  while (ok && pieces_next(pieces, term, pos)) ok = read_piece(c, term, pos);
  // The parser makes one back-quote leaf for every back-quote counted.
  if (ok) CHECK_L(pieces_all_numbered(pieces));
  return ok;
}

// ---- checks on the private table ---------------------------------------------

bool check_redefinition(load_call& c) {
  for (cellmap_node* it = c.table.begin(); it;) {
    cellmap_node* n = tree_next(it);
    if (str_len(n->key) != 0 && definitions_get().find(n->key)) return redefinition_failed(c, n->key);
  }
  return true;
}

// The walk from the main expression (`road`): the first name that nothing
// defines is reported with the name that uses it.  Bodies of existing
// globals are not followed: they were checked when they were defined.
bool walk_from_main(load_call& c) {
  str name, referrer;
  if (link_walk_from_main(c.table, &definitions_get(), name, referrer)) return true;
  // Only bodies of the text are followed, so the referrer is one of them.
  CHECK_L(c.table.find(referrer) != nullptr);
  return link_alive_failed(c.rep, name, referrer, true);
}

// Drops, silently, every definition that uses an undefined name and every
// definition that uses one of those; the call fails when the main
// expression is among them.
bool drop_broken(load_call& c) {
  strset closure = link_broken_closure(c.table, &definitions_get(), nullptr);
  bool ok = true;
  if (closure.find(str())) {
    // The walk names the undefined name and its user; it must find one.
    ok = walk_from_main(c);
    CHECK_L(!ok);
  } else {
    for (strset_node* it = closure.begin(); it;) {
      str d = tree_next(it)->key;
      if (cellmap_node* n = c.table.find(d)) c.table.erase(n);
      if (strset_node* m = c.marks.find(d)) c.marks.erase(m);
    }
  }
  return ok;
}

// ---- back-quotes -------------------------------------------------------------

// Evaluates or wraps the back-quoted terms, body by body in key order,
// against the definitions as they are: the text's own definitions are not
// among them yet.  A closed back-quoted term that names one of them cannot
// be evaluated (its names would have to be defined to annotate it): the
// call fails, with the report of a reference to an undefined function.
// Evaluations made before keep their effects.
bool quote(load_call& c) {
  str undefined, where;
  return link_quote(c.table, eval, &undefined, &where) || link_alive_failed(c.rep, undefined, where, true);
}

// ---- joining the definitions -------------------------------------------------

// A name of the text that an evaluation of the quote step has defined in
// the meantime is replaced by the merge.  Terms made since may hold its
// leaf with the arity of that definition cached, so a replacement with
// another number of parameters is refused as a redefinition.
bool check_defined_meanwhile(load_call& c) {
  for (cellmap_node* it = c.table.begin(); it;) {
    cellmap_node* n = tree_next(it);
    if (str_len(n->key) == 0) continue;
    cellmap_node* d = definitions_get().find(n->key);
    if (d && name_arity_of(d->val.c) != name_arity_of(n->val.c)) return redefinition_failed(c, n->key);
  }
  return true;
}

// Adds the text's definitions and marks to the global tables.  Code
// compiled since a name that the merge replaces was defined may have taken
// in its body: the machine compiles anew.
void merge(load_call& c) {
  cellmap_each(c.table, [&](cellmap_node* n) {
    if (str_len(n->key) == 0) return;
    if (cellmap_node* d = definitions_get().find(n->key)) c.replaced.emplace_back(n->key, d->val);
    definitions_get().at(n->key) = n->val;
  });
  if (!c.replaced.empty()) eval_definitions_replaced();
  strset& marked = marked_names_get();
  for (strset_node* it = c.marks.begin(); it;) {
    str m = tree_next(it)->key;
    if (marked.find(m)) continue;
    marked.insert(m);
    c.new_marks.push_back(std::move(m));
  }
}

// Takes back what `merge` added, and puts back what it replaced.  Nothing
// has been evaluated since, so no term outside the text refers to the
// names that go.
void unmerge(load_call& c) {
  cellmap_each(c.table, [&](cellmap_node* n) {
    if (str_len(n->key) == 0) return;
    if (cellmap_node* d = definitions_get().find(n->key)) definitions_erase(d);
  });
  for (auto& [name, body] : c.replaced) definitions_get().at(name) = std::move(body);
  c.replaced.clear();
  strset& marked = marked_names_get();
  for (const str& m : c.new_marks)
    if (strset_node* s = marked.find(m)) marked.erase(s);
  c.new_marks.clear();
}

// Every body must be closed; the annotation that finds out needs the
// text's own names defined, so it runs after the merge.  A failure takes
// the merge back.
bool check_closed(load_call& c) {
  if (link_check_closed(c.table, clip_text, c.rep)) return true;
  unmerge(c);
  return false;
}

// Equal subterms of the new terms become shared cells; only final ones
// stay in the interning set.  The stored definitions keep their cells.
void intern_bodies(load_call& c) {
  cellmap_each(c.table, [](cellmap_node* n) { n->val = intern_value(std::move(n->val)); });
  cellmap_each(c.table, [](cellmap_node* n) { intern_forget(n->val); });
}

// Every check, in order, up to the arity limit; nothing global changes.
bool check_text(load_call& c, str raw) {
  if (!check_syntax(c, raw) || !read_text(c, std::move(raw)) || !check_redefinition(c)) return false;
  link_split_pairs(c.table);
  if (!link_check_funky(c.table, c.rep)) return false;
  if (c.walk && !walk_from_main(c)) return false;
  return drop_broken(c) && link_place_locals(c.table, c.rep) && link_check_arity(c.table, c.rep);
}

// The pipeline on the text, from the checks to the evaluation of its main
// expression.
void load_pipeline(load_outcome& out, str raw, bool walk) {
  load_call c(walk);
  c.rep.way = str_sub(raw, 0, 72);
  bool ok = check_text(c, std::move(raw)) && quote(c) && check_defined_meanwhile(c);
  if (ok) {
    merge(c);
    ok = check_closed(c);
  }
  if (!ok) {
    out.failure = std::move(c.rep);
    return;
  }
  intern_bodies(c);
  out.result = eval(c.table.at(str()));
}

}  // namespace

bool load_argument_text(const value& argument, str& out) {
  switch (value_kind(argument.c)) {
    case kind::post:
      out = str_from_bytes(post_payload(argument), post_size(argument));
      return true;
    case kind::hint: {
      uint64_t address = static_cast<uint64_t>(hint_to_i64(argument));
      // The first page is never mapped: null and small numbers are no text;
      // an address whose text cannot be read is none either.
      std::string text;
      if (address < 4096 || !platform_read_text_at(address, text)) return false;
      out = str_from_bytes(text.data(), static_cast<int64_t>(text.size()));
      return true;
    }
    case kind::zits:
      out = zits_text(argument);
      return true;
    case kind::cray:
      out = str();
      return true;
    case kind::real:
    case kind::numb:
    case kind::void_:
      break;
  }
  return false;
}

load_outcome load_text(value argument, bool walk) {
  load_outcome out;
  str raw;
  if (!load_argument_text(argument, raw)) return out;
  argument = value();
  out.has_text = true;
  native_stack_with_room(load_stack_room, [&] { load_pipeline(out, std::move(raw), walk); });
  return out;
}
