#include "driver/run.h"

#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/linker/linker.h"
#include "core/machine/machine.h"
#include "core/terms/shapes.h"
#include "core/values/printer.h"
#include "core/machine/report_text.h"
#include "core/terms/rewrite.h"
#include "support/excerpt.h"

report run_classify(const value& r, report link_report) {
  cell* c = r.c;
  if (leaf_has_tag(c, tags::memo)) {
    str name = str_tail(leaf_text(r), 1);
    report rep = std::move(link_report);
    rep.say = str_cat(str_cat(str_from_text("Cycle detected on function "), name), str_from_text("."));
    rep.type = str_from_text("cycle");
    rep.vip = clip_balanced(name);
    return rep;
  }
  if (cell_head_has_tag(c, tags::raised)) {
    return report_parse(leaf_text(value_right(r)));
  }
  if (value_is_hint(r)) return link_report;
  str shown = value_show(r);
  report rep = std::move(link_report);
  rep.say = str_cat(str_from_text("The program must return an integer. Instead we encountered:\n"), shown);
  rep.type = str_from_text("range");
  rep.tip = clip_balanced(shown);
  return rep;
}

report run_program(int64_t argument_address) {
  report linked = program_link(eval);
  if (!report_ok(linked)) return linked;
  value arg = hint_from_i64(argument_address);
  value main_expr = definitions_get().at(str());
  value result = eval(app_make(std::move(main_expr), std::move(arg)));
  report rep = run_classify(result, std::move(linked));
  if (report_ok(rep)) definitions_get().at(str()) = result;
  return rep;
}

void run_program(report* out, int64_t argument_address) { *out = run_program(argument_address); }

value run_take_result() {
  cellmap_node* n = definitions_get().find(str());
  CHECK_B(n != nullptr);
  return n->val;
}

// Rebuilds only the paths to the cut applications.
value value_cut_todo(value v) {
  auto visit = [](cell* t, uint8_t) -> rewrite_step {
    if (cell_is_leaf(t)) return rewrite_done(value_of(t));
    cell* f = cell_left(t);
    if (!cell_is_leaf(f) && leaf_is(cell_left(f), "todo")) return rewrite_done(leaf_of_tag(tags::fail));
    return rewrite_parts();
  };
  return rewrite_term(v.c, visit, rewrite_rebuild);
}

void run_clear_definitions() {
  cellmap& defs = definitions_get();
  for (cellmap_node* it = defs.begin(); it;) {
    cellmap_node* n = tree_next(it);
    n->val = value_cut_todo(n->val);
  }
  while (cellmap_node* n = defs.begin()) definitions_erase(n);
}
