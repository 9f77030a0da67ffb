#include "builtins/operands.h"

#include <cstring>

#include "core/bits.h"
#include "core/hint.h"
#include "core/real.h"
#include "core/zits.h"

bool position_arg(const value& v, int64_t* out) {
  if (!value_is_hint(v) || !value_is_number_list(v)) return false;
  *out = hint_to_i64(v);
  return true;
}

bool number_is_sound(const value& v) { return value_is_number_list(v); }

namespace {

// The bit strings of recently read large numbers, by cell.  Each entry holds
// a reference to its cell, so the address cannot be reused by another cell
// while the entry lives; numbers are never changed in place.  The cells of
// the entries left at exit are not released: they may outlive the cell
// pools.
struct bits_entry {
  cell* c = nullptr;
  str bits;
};
constexpr int bits_cache_size = 4;
// Below this many bytes of bit string a conversion is cheaper than keeping it.
constexpr int64_t bits_cache_min = 64;
bits_entry bits_cache[bits_cache_size];
int bits_cache_next = 0;

void bits_cache_put(cell* c, const str& bits) {
  bits_entry& e = bits_cache[bits_cache_next];
  bits_cache_next = (bits_cache_next + 1) % bits_cache_size;
  cell_retain(c);
  cell_release(e.c);
  e.c = c;
  e.bits = bits;
}

}  // namespace

bool number_bitstr(const value& v, str* out) {
  for (const bits_entry& e : bits_cache) {
    if (e.c == v.c) {
      *out = e.bits;
      return true;
    }
  }
  str bits;
  if (!value_bits_checked(v, &bits)) return false;
  if (str_len(bits) >= bits_cache_min) bits_cache_put(v.c, bits);
  *out = bits;
  return true;
}

cell* zits_term_tree(const cell* v) {
  if (cell_is_leaf(v)) return nullptr;
  const cell* f = cell_left(v);
  if (cell_is_leaf(f)) return nullptr;
  const cell* m = cell_right(f);
  if (cell_tag(cell_left(f)) != 'V' || cell_is_leaf(m)) return nullptr;
  if (cell_tag(cell_left(m)) != 'X' || cell_tag(cell_right(m)) != 'J') return nullptr;
  return cell_right(v);
}

zits_body::zits_body(const value& z) {
  if (cell_is_leaf(z.c)) {
    p = leaf_bytes(z.c) + 1;
    n = cell_leaf_size(z.c) - 2;
  } else {
    flat = zits_text(z);
    p = str_bytes(flat);
    n = str_len(flat);
  }
}

bool brackets_balance(const unsigned char* p, int64_t n) {
  int64_t depth = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (p[i] == '[') ++depth;
    else if (p[i] == ']' && --depth < 0) return false;
  }
  return depth == 0;
}

uint64_t real_image(const value& v) {
  uint64_t bits;
  std::memcpy(&bits, leaf_bytes(v.c) + 1, 8);
  return bits;
}

value real_of_image(uint64_t bits) {
  double x;
  std::memcpy(&x, &bits, 8);
  return real_from_double(x);
}
