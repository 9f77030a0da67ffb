// Test helpers: a compact text of a term, "(f x)" for applications and the
// leaf's text for leaves, and a term parsed from program text.
#pragma once
#include <string>

#include "core/terms/cell.h"
#include "core/reader/parser.h"
#include "core/reader/source.h"
#include "core/terms/definitions.h"

inline std::string term_text(const value& v) {
  if (cell_is_leaf(v)) {
    str t = leaf_text(v);
    return std::string(str_view(t));
  }
  return "(" + term_text(value_left(v)) + " " + term_text(value_right(v)) + ")";
}

inline value term_of(const std::string& text) {
  return parse_text(source_squeeze(str_from_bytes(text.data(), static_cast<int64_t>(text.size()))));
}

inline str text_str(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

// The stored body of a definition, or null when the name is not defined.
inline cell* definition_body(const std::string& name) {
  cellmap_node* n = definitions_get().find(text_str(name));
  return n ? n->val.c : nullptr;
}
// The text of a definition's body, or "<missing>".
inline std::string definition_text(const std::string& name) {
  cell* b = definition_body(name);
  return b ? term_text(value_of(b)) : "<missing>";
}
