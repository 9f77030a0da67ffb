#include "builtins/language/operands.h"

#include <cstring>

#include "core/numbers/bits.h"
#include "core/numbers/limits.h"
#include "core/terms/shapes.h"
#include "core/values/cray.h"
#include "core/numbers/hint.h"
#include "core/numbers/real.h"
#include "core/terms/program_state.h"
#include "core/values/zits.h"

bool position_arg(const value& v, int64_t* out) {
  if (leaf_small_int(v.c, out)) return true;
  if (!value_is_hint(v) || !value_is_number_list(v)) return false;
  *out = hint_to_i64(v);
  return true;
}

namespace {

// Texts computed from large immutable values, by cell: the bit strings of
// numbers and the flattened texts of bracket data made of parts.  Each entry
// holds a reference to its cell, so the address cannot be reused by another
// cell while the entry lives; applications are never changed in place, and
// the parts of a held application are held too, so no writer sees them
// unshared.  The unchecked byte access built-ins write into numerals and
// bracket leaves in place whoever holds them, a number or bracket data
// that ends in or holds them included, and then clear the caches.  The
// caches release their cells only when cleared (the reset at exit does,
// with the tables), never in a destructor: static objects may outlive the
// cell pools.
struct text_cache {
  static constexpr int size = 4;
  // Below this many bytes a text is cheaper to compute again than to keep.
  static constexpr int64_t min_length = 64;
  struct entry {
    cell* c = nullptr;
    str text;
  };
  entry entries[size];
  int next = 0;

  bool find(const cell* c, str* out) const {
    for (const entry& e : entries) {
      if (e.c == c) {
        *out = e.text;
        return true;
      }
    }
    return false;
  }

  void clear() {
    for (entry& e : entries) {
      cell_release(e.c);
      e = entry();
    }
  }

  void keep(cell* c, const str& text) {
    if (str_len(text) < min_length) return;
    entry& e = entries[next];
    next = (next + 1) % size;
    cell_retain(c);
    cell_release(e.c);
    e.c = c;
    e.text = text;
  }
};

// The family's caches, in one structure that every reset of the program
// tables empties (a reset hook, core/terms/program_state.h): a new program
// starts with none of the texts of the last one's values.
struct operand_caches {
  text_cache number_bits;
  text_cache zits_text;
  // Counted over the whole process (a measurement that tests bound).
  int64_t texts_made = 0;
};
operand_caches caches;

const bool operand_reset_registered = [] {
  program_reset_hook_add(operand_caches_clear);
  return true;
}();

}  // namespace

bool number_bitstr(const value& v, str* out) {
  if (caches.number_bits.find(v.c, out)) return true;
  if (!number_read_fits(v) || !value_bits_checked(v, out)) return false;
  ++caches.texts_made;
  caches.number_bits.keep(v.c, *out);
  return true;
}

namespace {

// The numeral a number ends in (itself for a leaf), and its list cells.
const cell* number_end(const cell* c, int64_t* cells) {
  int64_t n = 0;
  for (; !cell_is_leaf(c); c = cell_right(c)) ++n;
  *cells = n;
  return c;
}

// The zeros that follow "00" at the start of a numb numeral: bits of its
// list that reading it sets without converting anything (0 for others).
int64_t numb_zeros(const cell* end) {
  // The first two bytes tell a numb; a long integer's other digits may not
  // be written yet (cell.h), and are not asked for.
  const unsigned char* t = leaf_raw_bytes(end);
  int64_t n = leaf_size(end), k = 0;
  if (n < 2 || t[0] != '0' || t[1] != '0') return 0;
  t = leaf_bytes(end);
  while (2 + k < n && t[2 + k] == '0') ++k;
  return k;
}

// The digits of a numeral that its reading converts into binary, and the
// bits of the list that it stands for (from above).
struct numeral_size {
  double converted_digits = 0, bits = 0;
};

numeral_size size_of_numeral(const cell* end) {
  if (!leaf_is_numeral(end)) return {0, bits_of_digits(0)};  // K: the end marker
  int64_t zeros = numb_zeros(end);
  double converted = static_cast<double>(leaf_size(end) - (zeros ? 2 + zeros : 0));
  return {converted, static_cast<double>(zeros ? 2 + zeros : 0) + bits_of_digits(converted)};
}

}  // namespace

double number_size_bits(const value& v) {
  int64_t cells;
  const cell* end = number_end(v.c, &cells);
  return static_cast<double>(cells) + size_of_numeral(end).bits;
}

double number_read_cost(const value& v) {
  int64_t cells;
  const cell* end = number_end(v.c, &cells);
  if (!leaf_is_numeral(end)) return 0;
  return cost_numeral_to_binary(bits_of_digits(size_of_numeral(end).converted_digits));
}

bool number_read_fits(const value& v) { return cost_fits(number_read_cost(v)); }

bool number_rewrite_fits(const value& v) {
  return cost_fits(number_read_cost(v) + cost_binary_to_numeral(number_size_bits(v)));
}

int64_t operand_texts_made() { return caches.texts_made; }

void operand_caches_clear() {
  caches.number_bits.clear();
  caches.zits_text.clear();
}

cell* zits_term_tree(const cell* v) {
  if (cell_is_leaf(v)) return nullptr;
  const cell* f = cell_left(v);
  if (cell_is_leaf(f)) return nullptr;
  const cell* m = cell_right(f);
  if (leaf_tag(cell_left(f)) != tags::pair || cell_is_leaf(m)) return nullptr;
  if (leaf_tag(cell_left(m)) != tags::rebuild || leaf_tag(cell_right(m)) != tags::list) return nullptr;
  return cell_right(v);
}

zits_body::zits_body(const value& z) {
  if (cell_is_leaf(z.c)) {
    p = leaf_bytes(z.c) + 1;
    n = leaf_size(z.c) - 2;
  } else {
    if (!caches.zits_text.find(z.c, &flat)) {
      flat = zits_text(z);
      ++caches.texts_made;
      caches.zits_text.keep(z.c, flat);
    }
    p = str_bytes(flat);
    n = str_len(flat);
  }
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

