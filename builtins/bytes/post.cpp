// Byte access inside byte strings, with bounds tests: the rel family.
//
// relh, reli, relj and relk read the unsigned 8-, 16-, 32- or 64-bit
// integer at an index of a byte string's payload; rell, relm, reln and relo
// give the byte string with the low bytes of an integer stored there.
// Index 0 is the first byte after the header's ")", a negative index counts
// from the end, and no index reaches the header: every access lies inside
// the payload or gives Z.  A write changes the byte string itself only when
// nothing else holds it (value_unshared); otherwise it changes a copy, so
// no other holder ever sees a byte string change.
#include "builtins/bytes/frame.h"
#include "builtins/families.h"
#include "core/values/post.h"

namespace {

template <int bits>
value* post_read(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  int64_t at;
  if (!post_is(x) || !byte_int(b.arg[1]) || !access_index(byte_signed(b.arg[1]), bits / 8, post_size(x), &at))
    return builtin_return(out, leaf_z());
  return builtin_return(out, byte_result(byte_load<bits>(post_payload(x) + at)));
}

template <int bits>
value* post_write(value* out, value app) {
  builtin_args b(&app);
  const value& x = b.arg[0];
  if (!post_is(x) || !byte_int(b.arg[1]) || !byte_int(b.arg[2])) return builtin_return(out, leaf_z());
  uint64_t v = static_cast<uint64_t>(byte_signed(b.arg[2]));
  int64_t n = post_size(x), at;
  if (!access_index(byte_signed(b.arg[1]), bits / 8, n, &at)) return builtin_return(out, leaf_z());
  int64_t start = post_header_size(x);
  if (value_unshared(b, 0)) {
    byte_store_in_leaf<bits>(x.c, start + at, v);
    return builtin_return(out, x);
  }
  // The copy has x's length, so its header and payload start are x's.
  value copy = post_from_bytes(post_payload(x), n);
  byte_store_in_leaf<bits>(copy.c, start + at, v);
  return builtin_return(out, static_cast<value&&>(copy));
}

}  // namespace

const builtin_row rel_rows[] = {
    byte_row<post_read<8>>("relh", 2),   byte_row<post_read<16>>("reli", 2),
    byte_row<post_read<32>>("relj", 2),  byte_row<post_read<64>>("relk", 2),
    byte_row<post_write<8>>("rell", 3),  byte_row<post_write<16>>("relm", 3),
    byte_row<post_write<32>>("reln", 3), byte_row<post_write<64>>("relo", 3),
    {nullptr, 0, nullptr},
};
