// Byte access inside bracket data: the rec family.
//
// rech, reci, recj and reck read the unsigned 8-, 16-, 32- or 64-bit
// integer at an index of the text between bracket data's outer brackets;
// recl, recm, recn and reco give the bracket data with the low bytes of an
// integer stored there.  Index 0 is the first byte after the opening "[",
// a negative index counts from the end, and no index reaches the outer
// brackets.  A write keeps the text well formed: the bytes stored must
// weigh what they replace ("[" +1, "]" -1) and close no group before it
// opens, so "][" over "[]" at the top is refused like "[[" over "ab".  It
// changes the leaf itself only when nothing else holds it (value_unshared);
// otherwise, and always for bracket data held as an application, it makes
// one new leaf of the changed text.
#include "builtins/bytes/frame.h"
#include "builtins/families.h"
#include "builtins/language/operands.h"
#include "core/terms/annotate.h"
#include "core/values/zits.h"

namespace {

template <int bits>
value* zits_read(value* out, value app) {
  builtin_args b(&app);
  if (!value_is_zits(b.arg[0].c) || !byte_int(b.arg[1])) return builtin_return(out, leaf_z());
  zits_body t(b.arg[0]);
  int64_t at;
  if (!access_index(byte_signed(b.arg[1]), bits / 8, t.n, &at)) return builtin_return(out, leaf_z());
  return builtin_return(out, byte_result(byte_load<bits>(t.p + at)));
}

template <int bits>
value* zits_write(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  if (!value_is_zits(x.c) || !byte_int(b.arg[1]) || !byte_int(b.arg[2])) return builtin_return(out, leaf_z());
  uint64_t v = static_cast<uint64_t>(byte_signed(b.arg[2]));
  unsigned char stored[8];
  byte_store<bits>(stored, v);
  zits_body t(x);
  int64_t at;
  if (!access_index(byte_signed(b.arg[1]), bits / 8, t.n, &at) || !zits_store_balances(t.p, at, stored, bits / 8))
    return builtin_return(out, leaf_z());
  // Text byte 0 is the opening bracket.
  if (value_unshared(b, 0)) {
    byte_store_in_leaf<bits>(x.c, 1 + at, v);
    return builtin_return(out, x);
  }
  value copy = zits_make_bytes(t.p, t.n);
  byte_store_in_leaf<bits>(copy.c, 1 + at, v);
  return builtin_return(out, static_cast<value&&>(copy));
}

}  // namespace

const builtin_row rec_rows[] = {
    byte_row<zits_read<8>>("rech", 2),   byte_row<zits_read<16>>("reci", 2),
    byte_row<zits_read<32>>("recj", 2),  byte_row<zits_read<64>>("reck", 2),
    byte_row<zits_write<8>>("recl", 3),  byte_row<zits_write<16>>("recm", 3),
    byte_row<zits_write<32>>("recn", 3), byte_row<zits_write<64>>("reco", 3),
    {nullptr, 0, nullptr},
};
