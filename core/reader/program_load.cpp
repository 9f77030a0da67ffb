#include "core/reader/program_load.h"

#include <vector>

#include "core/terms/annotate.h"
#include "core/reader/checker.h"
#include "core/terms/definitions.h"
#include "core/terms/names.h"
#include "core/reader/parser.h"
#include "core/terms/registry.h"
#include "core/reader/source.h"
#include "core/terms/shapes.h"
#include "support/excerpt.h"
#include "support/fields.h"

numbag quote_lines_of(const str& text) {
  numbag bag;
  int64_t depth = 0, line = 1;
  const unsigned char* b = str_bytes(text);
  for (int64_t i = 0; i < str_len(text); ++i) {
    if (b[i] == '[') ++depth;
    else if (b[i] == ']') --depth;
    else if (b[i] == '\n') ++line;
    else if (b[i] == '`' && depth == 0) bag.insert_multi(line);
  }
  return bag;
}

// Pre-order walk, function part before argument part.
void build_number_quotes(const value& term, numbag& lines) {
  std::vector<cell*> work{term.c};
  while (!work.empty()) {
    cell* t = work.back();
    work.pop_back();
    if (cell_is_leaf(t)) {
      if (leaf_raw_bytes(t)[0] == tags::backquote) {
        numbag_node* smallest = lines.begin();
        CHECK_B(smallest != nullptr);
        cell_field_store(t, static_cast<uint64_t>(smallest->key));
        lines.erase(smallest);
      }
      continue;
    }
    work.push_back(cell_right(t));
    work.push_back(cell_left(t));
  }
}

program_pieces::program_pieces(str raw) : lines(quote_lines_of(raw)), text(source_squeeze(std::move(raw))) {
  commas = source_separators(text, ",");
}

program_pieces::~program_pieces() { poslist_free(commas); }

value pieces_main(program_pieces& p) {
  value term = parse_text(field_first(p.commas, p.text));
  build_number_quotes(term, p.lines);
  return term;
}

bool pieces_next(program_pieces& p, value& term, int64_t& pos) {
  if (p.commas.empty()) return false;
  pos = p.commas.front() + 1;
  while (pos < str_len(p.text) && str_bytes(p.text)[pos] == ' ') ++pos;
  term = parse_text(field_next(p.commas, p.text));
  build_number_quotes(term, p.lines);
  return true;
}

bool definition_piece_read(const value& term, definition_piece& out) {
  if (value_form(term.c) != form::lambda) return false;
  cell* x = cell_right(cell_left(term.c));
  str name;
  if (cell_is_leaf(x)) {
    out.marked = false;
    name = leaf_text(value_of(x));
  } else {
    if (leaf_tag(cell_right(x)) != tags::brace_end) return false;
    out.marked = true;
    // A function part that is no leaf gives the empty name, which no one
    // can define.
    name = leaf_text(value_of(cell_left(x)));
  }
  if (!name_is_definable(name)) return false;
  out.key = name_unbracket(std::move(name));
  out.body = value_of(cell_right(term.c));
  return true;
}

void definition_piece_store(definition_piece d, program_tables& tables) {
  cellmap& table = tables.definitions;
  strset& marks = tables.marked_names;
  if (d.marked) {
    table.at(d.key) = app_make(leaf_of_tag(tags::identity), std::move(d.body));
    marks.insert(std::move(d.key));
  } else {
    table.at(d.key) = std::move(d.body);
    if (strset_node* m = marks.find(d.key)) marks.erase(m);
  }
}

str piece_position_text(int64_t pos) { return digit64_text(pos > (int64_t(1) << 30) ? (int64_t(1) << 30) : pos); }

void report_fill(report& r, const char* type, str say, str vip, str tip) {
  r.type = str_from_text(type);
  r.say = std::move(say);
  r.vip = std::move(vip);
  r.tip = std::move(tip);
}

bool report_failed(report& r, const char* type, str say, str vip, str tip) {
  report_fill(r, type, std::move(say), std::move(vip), std::move(tip));
  return false;
}

void piece_lower_report(report& r, const str& key, int64_t pos) {
  str say = str_cat(str_cat(str_from_text("Single lowercase letters ("), key),
                    str_from_text(") cannot be defined as global variables."));
  report_fill(r, "lower", std::move(say), piece_position_text(pos), clip_text(key));
}

namespace {

// Loads one definition piece; returns false with the report filled when the
// piece names something that cannot be defined.
bool load_piece(const value& term, int64_t pos, report& out) {
  definition_piece d;
  if (!definition_piece_read(term, d)) return true;
  if (name_is_variable(d.key)) {
    piece_lower_report(out, d.key, pos);
    return false;
  }
  if (str_is(d.key, "\\") || str_is(d.key, "{") || builtins_get().find(d.key)) {
    str say = str_cat(str_cat(str_from_text("Built in function ["), d.key), str_from_text("] cannot be re-defined."));
    report_fill(out, "built", std::move(say), piece_position_text(pos), clip_text(d.key));
    return false;
  }
  definition_piece_store(std::move(d), program_state_get().tables);
  return true;
}

}  // namespace

report program_load(str text) {
  report out = report_make();
  marked_names_get();
  int64_t pos = 0;
  if (!source_check_brackets(text, out, pos)) return out;
  program_pieces pieces(std::move(text));
  definitions_get().at(str()) = pieces_main(pieces);
  value term;
  bool ok = true;
  while (ok && pieces_next(pieces, term, pos)) ok = load_piece(term, pos, out);
  if (ok) CHECK_B(pieces_all_numbered(pieces));
  return out;
}

void program_load(report* out, str text) { *out = program_load(std::move(text)); }
