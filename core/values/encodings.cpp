#include "core/values/encodings.h"

#include <string>
#include <vector>

#include "core/terms/shapes.h"
#include "core/values/zits.h"

namespace {

// The operands of a node taken as a pair without testing its head; a leaf
// where a pair is expected is a failed check.
const cell* first_of(const cell* c) {
  CHECK_B(!cell_is_leaf(c));
  const cell* f = cell_left(c);
  CHECK_B(!cell_is_leaf(f));
  return cell_right(f);
}

const cell* second_of(const cell* c) {
  CHECK_B(!cell_is_leaf(c));
  return cell_right(c);
}

// The 8 nodes at depth 3 below c, left to right.  With a head byte, false
// when one of the 7 nodes above them is not a pair of that head; with head
// 0 the heads are not tested.
bool depth3(const cell* c, unsigned char head, const cell* out[8]) {
  const cell* level[8] = {c};
  int width = 1;
  for (int d = 0; d < 3; ++d, width *= 2) {
    const cell* next[8];
    for (int k = 0; k < width; ++k) {
      if (head && !cell_is_pair(level[k], head)) return false;
      next[2 * k] = first_of(level[k]);
      next[2 * k + 1] = second_of(level[k]);
    }
    for (int k = 0; k < 2 * width; ++k) level[k] = next[k];
  }
  for (int k = 0; k < 8; ++k) out[k] = level[k];
  return true;
}

// A byte tree of pairs of `head` with bit leaves "H" and `one`.
bool byte_tree_is(const cell* c, unsigned char head, unsigned char one) {
  const cell* bits[8];
  if (!depth3(c, head, bits)) return false;
  for (const cell* b : bits) {
    unsigned t = leaf_tag(b);
    if (!cell_is_leaf(b) || (t != tags::no && t != one)) return false;
  }
  return true;
}

// The byte whose bit k is set when the k-th leaf from the left begins with
// `one` (any other leaf or an application is 0).
uint8_t byte_tree_value(const cell* c, unsigned char one) {
  const cell* bits[8];
  depth3(c, 0, bits);
  unsigned v = 0;
  for (int k = 0; k < 8; ++k)
    if (leaf_tag(bits[k]) == one) v |= 1u << k;
  return static_cast<uint8_t>(v);
}

bool cell_jbyte_is(const cell* c) { return byte_tree_is(c, tags::list, tags::identity); }
bool cell_vbyte_is(const cell* c) { return byte_tree_is(c, tags::pair, tags::yes); }

uint8_t cell_vbyte_value(const cell* c) {
  CHECK_B(cell_vbyte_is(c));
  return byte_tree_value(c, tags::yes);
}

const unsigned char empty_zits[] = "[]";

zits_part read_jtree(cell* c) {
  if (cell_is_leaf(c)) {
    if (leaf_tag(c) == tags::yes) return {zits_part_kind::text, empty_zits, 2, nullptr, nullptr};
    return {zits_part_kind::fail, nullptr, 0, nullptr, nullptr};
  }
  if (!cell_is_list_cell(c)) return {zits_part_kind::fail, nullptr, 0, nullptr, nullptr};
  return {zits_part_kind::pair, nullptr, 0, cell_right(cell_left(c)), cell_right(c)};
}

}  // namespace

bool vword_is(const value& v) {
  const cell* bytes[8];
  if (!depth3(v.c, tags::pair, bytes)) return false;
  for (const cell* b : bytes)
    if (!cell_vbyte_is(b)) return false;
  return true;
}

str vword_bytes(const value& v) {
  const cell* bytes[8];
  depth3(v.c, 0, bytes);
  unsigned char out[8];
  for (int k = 0; k < 8; ++k) out[k] = cell_vbyte_value(bytes[k]);
  return str_from_bytes(out, 8);
}

bool jbytes_is(const value& v) {
  std::vector<const cell*> stack{v.c};
  while (!stack.empty()) {
    const cell* c = stack.back();
    stack.pop_back();
    if (cell_is_leaf(c)) {
      if (leaf_tag(c) != tags::yes) return false;
    } else if (!cell_is_list_cell(c)) {
      return false;
    } else if (!cell_jbyte_is(c)) {
      stack.push_back(second_of(c));
      stack.push_back(first_of(c));
    }
  }
  return true;
}

str jbytes_text(const value& v) {
  std::string out;
  std::vector<const cell*> stack{v.c};
  while (!stack.empty()) {
    const cell* c = stack.back();
    stack.pop_back();
    if (cell_is_leaf(c) && leaf_tag(c) == tags::yes) continue;
    if (cell_jbyte_is(c)) {
      out.push_back(static_cast<char>(byte_tree_value(c, tags::identity)));
      continue;
    }
    stack.push_back(second_of(c));
    stack.push_back(first_of(c));
  }
  return str_from_bytes(out.data(), static_cast<int64_t>(out.size()));
}

value jlist_to_zits(value v) {
  std::string out;
  if (!zits_join(v.c, read_jtree, out)) return leaf_of_tag(tags::fail);
  return leaf_from_bytes(out.data(), static_cast<int64_t>(out.size()));
}
