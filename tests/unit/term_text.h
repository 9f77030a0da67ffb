// Test helpers: a compact text of a term, "(f x)" for applications and the
// leaf's text for leaves, and a term parsed from program text.
#pragma once
#include <string>

#include "core/terms/cell.h"
#include "core/reader/parser.h"
#include "core/reader/source.h"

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
