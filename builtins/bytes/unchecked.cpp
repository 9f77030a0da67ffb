// Byte access in the bytes of any leaf (red) and in byte-string payloads
// (rem), in place and without the sharing test of rec and rel.
//
// redh to redk read the unsigned 8- to 64-bit integer at index i of a
// leaf's text counted from the byte after its kind byte (so i reaches a
// byte string's length digits and ")", an array's slots, a real's eight
// bytes); remh to remk read at index i of a byte string's payload.  Their
// writers redl to redo and reml to remo store the low bytes of v there in
// x itself and give x.  Index and value are taken as magnitudes modulo
// 2^64, their signs dropped (-3 means 3, -1 stores 1).
//
// What a program may ask of them is bounded: an access never leaves the
// leaf's text or the payload, and a write leaves x a sound value of its
// kind.  Anything else gives Z with nothing changed: an index or width past
// the text or payload, an application, an index or value that is no
// integer, rem on anything but a byte string, and a write into an array's
// slots (an address that is no cell), into a byte string's length header
// or ")", into bracket text that it would leave unbalanced or over its
// outer brackets, into a numeral that it would leave with a byte other than
// a digit, or into a name (the machine keeps the arity of a name in every
// application above it, and a different name could take other arguments).
#include "builtins/bytes/frame.h"
#include "builtins/families.h"
#include "builtins/language/operands.h"
#include "core/terms/shapes.h"
#include "core/values/post.h"
#include "core/values/zits.h"

namespace {

bool all_digits(const unsigned char* p, int64_t w) {
  for (int64_t j = 0; j < w; ++j)
    if (p[j] - unsigned('0') > 9u) return false;
  return true;
}

// Whether storing the w bytes at b over text bytes pos to pos + w - 1 of
// leaf x (pos >= 1, inside its text of n bytes) leaves x sound.
bool leaf_store_sound(const value& x, int64_t pos, const unsigned char* b, int64_t w, int64_t n) {
  unsigned tag = leaf_tag(x.c);
  if (tag == tags::real) return true;  // any eight bytes are a double
  if (tag == tags::post) return pos >= post_header_size(x);
  if (tag == tags::bracket) return pos + w < n && zits_store_balances(leaf_bytes(x.c) + 1, pos - 1, b, w);
  if (tag - unsigned('0') <= 9u) return all_digits(b, w);
  return false;
}

// ---- red -----------------------------------------------------------------------

template <int bits>
value* leaf_peek(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  int64_t at;
  if (!cell_is_leaf(x.c) || !byte_int(b.arg[1]) ||
      !access_fits(byte_unsigned(b.arg[1]), bits / 8, leaf_size(x.c) - 1, &at))
    return builtin_return(out, leaf_z());
  return builtin_return(out, byte_result(byte_load<bits>(leaf_bytes(x.c) + 1 + at)));
}

template <int bits>
value* leaf_poke(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  if (!cell_is_leaf(x.c) || !byte_int(b.arg[1]) || !byte_int(b.arg[2])) return builtin_return(out, leaf_z());
  uint64_t v = byte_unsigned(b.arg[2]);
  unsigned char stored[8];
  byte_store<bits>(stored, v);
  int64_t n = leaf_size(x.c), at;
  if (!access_fits(byte_unsigned(b.arg[1]), bits / 8, n - 1, &at) || !leaf_store_sound(x, 1 + at, stored, bits / 8, n))
    return builtin_return(out, leaf_z());
  // In place whoever else holds x, as the family intends: a name bound to
  // it, a memoised constant, an interned literal and every other holder
  // see the new bytes, numbers and bracket data made of x among them,
  // whose texts the operand caches may keep.
  byte_store_in_leaf<bits>(x.c, 1 + at, v);
  operand_caches_clear();
  return builtin_return(out, x);
}

// ---- rem -----------------------------------------------------------------------

template <int bits>
value* post_peek(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  int64_t at;
  if (!post_is(x) || !byte_int(b.arg[1]) || !access_fits(byte_unsigned(b.arg[1]), bits / 8, post_size(x), &at))
    return builtin_return(out, leaf_z());
  return builtin_return(out, byte_result(byte_load<bits>(post_payload(x) + at)));
}

template <int bits>
value* post_poke(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  int64_t at;
  if (!post_is(x) || !byte_int(b.arg[1]) || !byte_int(b.arg[2]) ||
      !access_fits(byte_unsigned(b.arg[1]), bits / 8, post_size(x), &at))
    return builtin_return(out, leaf_z());
  // In place whoever else holds x, as the family intends: every holder of
  // the byte string, a memoised constant or an interned literal included,
  // sees the new bytes.
  byte_store_in_leaf<bits>(x.c, post_header_size(x) + at, byte_unsigned(b.arg[2]));
  return builtin_return(out, x);
}

}  // namespace

const builtin_row unchecked_rows[] = {
    byte_row<leaf_peek<8>>("redh", 2),   byte_row<leaf_peek<16>>("redi", 2),
    byte_row<leaf_peek<32>>("redj", 2),  byte_row<leaf_peek<64>>("redk", 2),
    byte_row<leaf_poke<8>>("redl", 3),   byte_row<leaf_poke<16>>("redm", 3),
    byte_row<leaf_poke<32>>("redn", 3),  byte_row<leaf_poke<64>>("redo", 3),
    byte_row<post_peek<8>>("remh", 2),   byte_row<post_peek<16>>("remi", 2),
    byte_row<post_peek<32>>("remj", 2),  byte_row<post_peek<64>>("remk", 2),
    byte_row<post_poke<8>>("reml", 3),   byte_row<post_poke<16>>("remm", 3),
    byte_row<post_poke<32>>("remn", 3),  byte_row<post_poke<64>>("remo", 3),
    {nullptr, 0, nullptr},
};
