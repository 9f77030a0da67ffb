#include "core/loader.h"

#include <vector>

#include "core/checker.h"
#include "core/definitions.h"
#include "core/names.h"
#include "core/parser.h"
#include "core/registry.h"
#include "core/source.h"
#include "support/excerpt.h"
#include "support/fields.h"

value builtin_placeholder(int arity) {
  value body = leaf_from_cstr("Z");
  for (int i = arity - 1; i >= 0; --i) {
    char letter[2] = {static_cast<char>('a' + i), 0};
    body = apply2(leaf_from_cstr("\\"), leaf_from_cstr(letter), std::move(body));
  }
  return body;
}

void define_builtin_placeholders() {
  cellmap& defs = definitions_get();
  builtinmap& reg = builtins_get();
  for (builtinmap_node* it = builtinmap_begin(reg); it;) {
    builtinmap_node* n = builtinmap_next(it);
    cellmap_at(defs, n->key) = builtin_placeholder(n->val.arity);
  }
}

numbag quote_lines_of(const str& text) {
  numbag bag;
  int64_t depth = 0, line = 1;
  const unsigned char* b = str_bytes(text);
  for (int64_t i = 0; i < str_len(text); ++i) {
    if (b[i] == '[') ++depth;
    else if (b[i] == ']') --depth;
    else if (b[i] == '\n') ++line;
    else if (b[i] == '`' && depth == 0) numbag_insert(bag, line);
  }
  return bag;
}

// Pre-order walk, function part before argument part.
void build_number_quotes(value term, numbag& lines) {
  std::vector<cell*> work{term.c};
  while (!work.empty()) {
    cell* t = work.back();
    work.pop_back();
    if (cell_is_leaf(t)) {
      if (leaf_bytes(t)[0] == '`') {
        numbag_node* smallest = numbag_begin(lines);
        CHECK_B(smallest != nullptr);
        cell_field_store(t, static_cast<uint64_t>(smallest->key));
        numbag_erase(lines, smallest);
      }
      continue;
    }
    work.push_back(cell_right(t));
    work.push_back(cell_left(t));
  }
}

namespace {

// Position text of a piece, clamped to what five digits can spell.
str position_text(int64_t pos) { return digit64_text(pos > (int64_t(1) << 30) ? (int64_t(1) << 30) : pos); }

report definition_error(const char* type, str say, str key, int64_t pos) {
  report r = report_make();
  r.say = std::move(say);
  r.type = str_from_text(type);
  r.vip = position_text(pos);
  r.tip = clip_text(std::move(key));
  return r;
}

bool is_lower_key(const str& key) { return str_len(key) == 1 && str_bytes(key)[0] >= 'a' && str_bytes(key)[0] <= 'z'; }

// Loads one definition piece; returns false with the report filled when the
// piece names something that cannot be defined.
bool load_piece(value term, int64_t pos, report& out) {
  cell* t = term.c;
  if (cell_is_leaf(t) || cell_is_leaf(cell_left(t))) return true;
  cell* lam = cell_left(cell_left(t));
  if (!cell_leaf_is(lam, "\\")) return true;
  cell* x = cell_right(cell_left(t));
  bool marked;
  str name;
  if (cell_is_leaf(x)) {
    marked = false;
    name = leaf_text(value_of(x));
  } else {
    if (cell_tag(cell_right(x)) != '}') return true;
    marked = true;
    name = leaf_text(value_of(cell_left(x)));
  }
  if (!name_is_definable(name)) return true;
  str key = name_unbracket(std::move(name));
  if (is_lower_key(key)) {
    out = definition_error("lower",
                           str_cat(str_cat(str_from_text("Single lowercase letters ("), key),
                                   str_from_text(") cannot be defined as global variables.")),
                           key, pos);
    return false;
  }
  if (str_is(key, "\\") || str_is(key, "{") || builtinmap_find(builtins_get(), key)) {
    out = definition_error("built",
                           str_cat(str_cat(str_from_text("Built in function ["), key), str_from_text("] cannot be re-defined.")),
                           key, pos);
    return false;
  }
  value body = value_of(cell_right(t));
  strset& marks = marked_names_get();
  if (marked) {
    cellmap_at(definitions_get(), key) = app_make(leaf_from_cstr("I"), std::move(body));
    strset_insert(marks, key);
  } else {
    cellmap_at(definitions_get(), key) = std::move(body);
    if (strset_node* m = strset_find(marks, key)) strset_erase(marks, m);
  }
  return true;
}

}  // namespace

report program_load(str text) {
  report out = report_make();
  marked_names_get();
  int64_t pos = 0;
  if (!source_check_brackets(text, out, pos)) return out;
  define_builtin_placeholders();
  numbag lines = quote_lines_of(text);
  str squeezed = source_squeeze(std::move(text));
  poslist commas = source_separators(squeezed, ",");
  value main_term = parse_text(field_first(commas, squeezed));
  cellmap_at(definitions_get(), str()) = main_term;
  build_number_quotes(std::move(main_term), lines);
  bool ok = true;
  while (ok && !commas.empty()) {
    int64_t p = commas.front();
    value term = parse_text(field_next(commas, squeezed));
    build_number_quotes(term, lines);
    int64_t start = p + 1;
    while (start < str_len(squeezed) && str_bytes(squeezed)[start] == ' ') ++start;
    ok = load_piece(std::move(term), start, out);
  }
  if (ok) CHECK_B(numbag_begin(lines) == nullptr);
  numbag_destroy(lines);
  poslist_free(commas);
  return out;
}

void program_load(report* out, str text) { *out = program_load(std::move(text)); }
