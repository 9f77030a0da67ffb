// Explicit lists of bits: lots turns a number, a real's image or a byte
// string into a list ((J b0) ((J b1) ... K)) of K (1) and H (0) leaves, and
// lits reads such a list, a numeral, a byte string or a real back as a
// number.
#include <cstring>
#include <vector>

#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/by_kind.h"
#include "builtins/language/operands.h"
#include "core/numbers/bits.h"
#include "core/numbers/hint.h"
#include "core/numbers/limits.h"
#include "core/terms/shapes.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/values/zits.h"

namespace {

bool is_digit(unsigned c) { return c >= '0' && c <= '9'; }

// The bits of a byte string as the list of the natural
// 2^(z+1) q + 2^z, z the count of zero bytes at its end and q the bytes
// before them read little-endian: distinct strings give distinct lists.
value post_bits(const value& x) {
  const unsigned char* p = post_payload(x);
  int64_t n = post_size(x);
  int64_t z = 0;
  while (z < n && p[n - 1 - z] == 0) ++z;
  // 8 (n - z) + z + 1 list cells at most.
  if (!cost_fits(cost_list_cells(8 * static_cast<double>(n - z) + static_cast<double>(z) + 1))) return leaf_z();
  nat N = nat_shl(nat_from_bytes(p, n - z), z + 1);
  nat_set_bit(N, z);
  return bitstr_to_bitlist(str_of_nat_trimmed(N));
}

// The 64 bits of a real's image, bit 0 outermost.
value real_bits(const value& x) {
  uint64_t image = real_image(x);
  value j = leaf_of_tag(tags::list), k = leaf_of_tag(tags::yes), h = leaf_of_tag(tags::no);
  value list = leaf_of_tag(tags::yes);
  for (int i = 63; i >= 0; --i) list = apply2(j, ((image >> i) & 1) ? k : h, std::move(list));
  return list;
}

// A number's explicit list: a list keeps its own (J b) cells, and a numeral,
// alone or at the end of a list, is expanded into its bits.  Z when a cell
// is not ((J b) rest) or the list ends in a leaf that is neither K nor a
// numeral.
value number_bits(const value& y) {
  std::vector<cell*> heads;
  cell* c = y.c;
  for (; !cell_is_leaf(c); c = cell_right(c)) {
    if (!cell_is_bit_cell(c)) return leaf_z();
    heads.push_back(cell_left(c));
  }
  value list;
  if (leaf_tag(c) == tags::yes) {
    list = value_of(c);
  } else if (leaf_is_numeral(c)) {
    // The numeral is converted into binary and expanded cell by cell.
    double bits = bits_of_digits(static_cast<double>(leaf_size(c)));
    if (!cost_fits(cost_numeral_to_binary(bits) + cost_list_cells(bits))) return leaf_z();
    list = bitstr_to_bitlist(bits_of_numeral(leaf_text(value_of(c))));
  } else {
    return leaf_z();
  }
  for (size_t i = heads.size(); i-- > 0;) list = app_make(value_of(heads[i]), std::move(list));
  return list;
}

value* lots_fn(value* out, value* app) {
  builtin_args b(app);
  // K, the empty list, is its own list of bits; nothing else of the
  // kinds without a case has one.
  static constexpr kind_cases<const value&> lots_cases = {
      .real = real_bits,
      .post = post_bits,
      .cray = [](const value&) { return leaf_z(); },
      .zits = [](const value& x) { return zits_pack(x); },
      .numb = number_bits,
      .hint = number_bits,
      .void_ = [](const value& x) { return leaf_tag(x.c) == tags::yes ? x : leaf_z(); },
  };
  return builtin_return(out, by_kind(b.kind(0), lots_cases, b.arg[0]));
}

// The first eight bytes (fewer when shorter) as a little-endian signed
// 64-bit integer.
value first_word(const unsigned char* p, int64_t n) {
  uint64_t w = 0;
  std::memcpy(&w, p, static_cast<size_t>(n < 8 ? n : 8));
  return hint_from_i64(static_cast<int64_t>(w));
}

// The number of a list of bits: K for the first cell that is not a bit
// cell, Z for an end that is neither K nor a numeral.
value list_number(const value& x) {
  // Every text of digits is the numeral of exactly one number.
  if (leaf_is_numeral(x.c)) return leaf_from_str(leaf_text(x));
  // The list is walked twice (checked, then read): a list longer than the
  // limits admit gives Z as soon as the first walk has gone that far.
  const double walk = 2 * list_walk_seconds;
  const cell* c = x.c;
  int64_t cells = 0;
  for (; !cell_is_leaf(c); c = cell_right(c), ++cells) {
    if (!cell_is_bit_cell(c)) return leaf_of_tag(tags::yes);
    if (!cost_fits(walk * static_cast<double>(cells))) return leaf_z();
  }
  str bits;
  if (!is_digit(leaf_tag(c)) && leaf_tag(c) != tags::yes) return leaf_z();
  // Read (a numeral at the end into binary) and written as one numeral.
  double end_bits = is_digit(leaf_tag(c)) ? bits_of_digits(static_cast<double>(leaf_size(c))) : 0;
  double read = is_digit(leaf_tag(c)) ? cost_numeral_to_binary(end_bits) : 0;
  double list_bits = static_cast<double>(cells) + end_bits;
  if (!cost_fits(walk * static_cast<double>(cells) + read + cost_binary_to_numeral(list_bits))) return leaf_z();
  if (!value_bits_checked(x, &bits)) return leaf_z();
  return bitstr_to_value(bits);
}

value* lits_fn(value* out, value* app) {
  builtin_args b(app);
  static constexpr kind_cases<const value&> lits_cases = {
      .real = [](const value& x) { return real_to_numb(x); },
      .post = [](const value& x) { return first_word(post_payload(x), post_size(x)); },
      .cray = list_number,
      .zits = [](const value& x) {
        zits_body t(x);
        return first_word(t.p, t.n);
      },
      .numb = list_number,
      .hint = list_number,
  };
  return builtin_return(out, by_kind(b.kind(0), lits_cases, b.arg[0]));
}

}  // namespace

const builtin_row bitlists_rows[] = {
    {"lots", 1, lots_fn}, {"lits", 1, lits_fn}, {nullptr, 0, nullptr},
};
