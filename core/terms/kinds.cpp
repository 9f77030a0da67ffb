#include "core/terms/kinds.h"

#include "core/terms/annotate.h"

char cell_kind(cell* c) {
  if (cell_is_leaf(c)) {
    unsigned t = leaf_bytes(c)[0];
    if (t == ' ') return 'r';
    if (t == '(') return 'a';
    if (t == '\n') return 'c';
  }
  cell_annotate(c);
  if (cell_is_zits_mark(c)) return 'u';
  if (!cell_is_leaf(c)) {
    cell* f = cell_left(c);
    if (cell_is_leaf(f)) return 'e';
    cell* j = cell_left(f);
    if (!cell_is_leaf(j) || leaf_bytes(j)[0] != 'J') return 'e';
    unsigned b = cell_tag(cell_right(f));
    if (b == 'H') return 'o';
    if (b == 'K') return 'i';
    return 'e';
  }
  const unsigned char* t = leaf_bytes(c);
  if (t[0] >= '0' && t[0] <= '9') return (t[0] == '0' && t[1] == '0') ? 'o' : 'i';
  return 'e';
}

char value_kind(value v) { return cell_kind(v.c); }

const char* kind_name(char kind) {
  switch (kind) {
    case 'r': return "[real]";
    case 'a': return "[post]";
    case 'c': return "[cray]";
    case 'u': return "[zits]";
    case 'o': return "[numb]";
    case 'i': return "[hint]";
    default: return "[void]";
  }
}
