#include "core/terms/kinds.h"

#include "core/terms/annotate.h"
#include "core/terms/shapes.h"

kind value_kind(const cell* c) {
  if (cell_is_leaf(c)) {
    unsigned t = leaf_raw_bytes(c)[0];
    if (t == tags::real) return kind::real;
    if (t == tags::post) return kind::post;
    if (t == tags::cray) return kind::cray;
  }
  value_annotate(c);
  if (cell_is_zits_mark(c)) return kind::zits;
  if (!cell_is_leaf(c)) {
    const cell* f = cell_left(c);
    if (cell_is_leaf(f)) return kind::void_;
    const cell* j = cell_left(f);
    if (!leaf_has_tag(j, tags::list)) return kind::void_;
    unsigned b = leaf_tag(cell_right(f));
    if (b == tags::no) return kind::numb;
    if (b == tags::yes) return kind::hint;
    return kind::void_;
  }
  const unsigned char* t = leaf_raw_bytes(c);  // the first two bytes are always written
  if (t[0] >= '0' && t[0] <= '9') return (t[0] == '0' && t[1] == '0') ? kind::numb : kind::hint;
  return kind::void_;
}


const char* kind_name(kind k) {
  switch (k) {
    case kind::real: return "[real]";
    case kind::post: return "[post]";
    case kind::cray: return "[cray]";
    case kind::zits: return "[zits]";
    case kind::numb: return "[numb]";
    case kind::hint: return "[hint]";
    case kind::void_: return "[void]";
  }
  return "[void]";
}
