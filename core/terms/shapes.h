// Recognisers of the shapes that the prelude's combinators build, named by
// the tags of core/terms/tags.h.  Each is a query: it reads its cell and
// never annotates, retains or releases.
#pragma once
#include "core/terms/cell.h"
#include "core/terms/tags.h"

// A new leaf whose text is the one byte t, such as the prelude's "K".
inline value leaf_of_tag(unsigned char t) { return value_of(cell_leaf_byte(t)); }
// A leaf whose first byte is t (an application has none).
inline bool leaf_has_tag(const cell* c, unsigned char t) { return cell_is_leaf(c) && leaf_raw_bytes(c)[0] == t; }
// A leaf whose whole text is the one byte t, such as the prelude's "K".
inline bool cell_is_one_byte_leaf(const cell* c, unsigned char b) {
  return cell_is_leaf(c) && leaf_raw_bytes(c)[0] == b && leaf_raw_bytes(c)[1] == 0;
}
// (h x) with h a leaf whose first byte is t.
inline bool cell_head_has_tag(const cell* c, unsigned char t) {
  return !cell_is_leaf(c) && leaf_has_tag(cell_left(c), t);
}
// The leaves that answer truth and failure (first byte only).
inline bool leaf_is_yes(const cell* c) { return leaf_has_tag(c, tags::yes); }
inline bool leaf_is_fail(const cell* c) { return leaf_has_tag(c, tags::fail); }
// ((J a) b): a list cell.
inline bool cell_is_list_cell(const cell* c) { return cell_is_pair(c, tags::list); }
// ((J K) rest) or ((J H) rest): the cell of a bit list whose first bit is
// `bit` (tags::yes or tags::no).
inline bool cell_is_bit_list_of(const cell* c, unsigned char bit) {
  if (cell_is_leaf(c)) return false;
  const cell* l = cell_left(c);
  return !cell_is_leaf(l) && leaf_tag(cell_left(l)) == tags::list && leaf_tag(cell_right(l)) == bit;
}
// (T q): an argument q waiting for its function.
inline bool cell_is_waiting_arg(const cell* c) { return cell_head_has_tag(c, tags::thrush); }
