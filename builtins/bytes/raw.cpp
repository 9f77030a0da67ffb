// Byte access at raw addresses: the ref family.
//
// refh, refi, refj and refk read the unsigned 8-, 16-, 32- or 64-bit
// integer at an address; refl, refm, refn and refo store the low bytes of
// an integer there and give I.  Address and value are taken modulo 2^64 as
// signed numbers, so -1 stores all ones.  Only kinds are tested: an address
// in the null page gives Z, any other address is the program's own (a bad
// one ends the run with a memory fault).
#include "builtins/bytes/frame.h"
#include "builtins/families.h"

namespace {

template <int bits>
value* addr_read(value* out, value app) {
  builtin_args b(&app);
  if (!byte_int(b.arg[0])) return builtin_return(out, leaf_z());
  unsigned char* p = byte_address(b.arg[0]);
  if (!p) return builtin_return(out, leaf_z());
  return builtin_return(out, byte_result(byte_load<bits>(p)));
}

template <int bits>
value* addr_write(value* out, value app) {
  builtin_args b(&app);
  if (!byte_int(b.arg[0]) || !byte_int(b.arg[1])) return builtin_return(out, leaf_z());
  unsigned char* p = byte_address(b.arg[0]);
  if (!p) return builtin_return(out, leaf_z());
  byte_store<bits>(p, static_cast<uint64_t>(byte_signed(b.arg[1])));
  return builtin_return(out, leaf_unit());
}

}  // namespace

const builtin_row ref_rows[] = {
    byte_row<addr_read<8>>("refh", 1),   byte_row<addr_read<16>>("refi", 1),
    byte_row<addr_read<32>>("refj", 1),  byte_row<addr_read<64>>("refk", 1),
    writes_by_address(byte_row<addr_write<8>>("refl", 2)),
    writes_by_address(byte_row<addr_write<16>>("refm", 2)),
    writes_by_address(byte_row<addr_write<32>>("refn", 2)),
    writes_by_address(byte_row<addr_write<64>>("refo", 2)),
    {nullptr, 0, nullptr},
};
