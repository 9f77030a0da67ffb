// Values in raw memory: copy, post, leak and bond.
//
// copy writes the raw image of a value at an address, as a C program would
// lay it out, with no terminating NUL:
//   real         the 8 bytes of its double, least significant first
//   byte string  its payload, NUL bytes included
//   array        one 8-byte cell address per element, 0 for an empty slot
//                (no reference is added: the addresses stay valid while
//                the array holds its elements)
//   bracket data its text without the outer brackets
//   integer, numb  its numeral text ("05" for -5)
// and gives Z for every other value (K among them).  post makes a byte
// string of n bytes read at an address.  leak gives the address of a
// value's own cell and keeps it alive for the rest of the run; bond turns
// such an address back into that very value.
//
// A cell address points at the cell's 64-bit header (reference count in
// bits 0 to 29, leaf flag in bit 63), then a leaf's text or an
// application's function and argument cell addresses (core/terms/cell.h).
#include <cstring>
#ifdef VORN_SANITIZE
#include <sanitizer/lsan_interface.h>
#endif

#include "builtins/binding.h"
#include "builtins/families.h"
#include "core/numbers/bits.h"
#include "core/terms/kinds.h"
#include "core/values/cray.h"
#include "core/values/post.h"
#include "core/values/zits.h"

namespace {

// An argument of any kind, passed on as the value itself.
struct any_value {
  const value* v;

  static bool accepts(const value&) { return true; }
  static any_value from(value& x) { return {&x}; }
};

// leak and bond add references that nothing releases.  They refuse (Z) a
// cell whose count has reached half of the count's range, so that the
// references that the machine and the program's terms take afterwards
// always fit.
constexpr uint64_t lent_count_limit = uint64_t(1) << 29;

bool lendable(const cell* c) { return cell_count(c) < lent_count_limit; }

void write_bytes(void* destination, const void* bytes, int64_t n) {
  if (n > 0) std::memmove(destination, bytes, static_cast<size_t>(n));
}

value copy_call(c_addr destination, any_value x) {
  const value& v = *x.v;
  cell* c = v.c;
  switch (value_kind(c)) {
    case kind::real:
      write_bytes(destination.p, leaf_bytes(c) + 1, 8);
      break;
    case kind::post:
      write_bytes(destination.p, post_payload(v), post_size(v));
      break;
    case kind::cray:
      write_bytes(destination.p, leaf_bytes(c) + 1, 8 * cray_count(v));
      break;
    case kind::zits:
      if (cell_is_leaf(c)) {
        write_bytes(destination.p, leaf_bytes(c) + 1, leaf_size(c) - 2);
      } else {
        str t = zits_text(v);
        write_bytes(destination.p, str_bytes(t), str_len(t));
      }
      break;
    case kind::hint:
    case kind::numb:
      if (!value_is_number_list(v)) return leaf_z();
      if (cell_is_leaf(c)) {
        write_bytes(destination.p, leaf_bytes(c), leaf_size(c));
      } else {
        str t = value_numeral(v);
        write_bytes(destination.p, str_bytes(t), str_len(t));
      }
      break;
    case kind::void_:
      return leaf_z();
  }
  return leaf_unit();
}

// No mapped range of user memory reaches 2^47 bytes; a longer (or negative)
// length could never be read, and its n + 1 bytes of storage never fit.
constexpr int64_t post_length_limit = int64_t(1) << 47;

value post_call(c_int address, c_int n) {
  if (n.v == 0) return post_from_bytes("", 0);
  if (n.v < 0 || n.v >= post_length_limit) return leaf_z();
  if (address_is_null_page(address.u64())) return leaf_z();
  return post_from_bytes(reinterpret_cast<const void*>(static_cast<uintptr_t>(address.v)), n.v);
}

value leak_call(any_value x) {
  cell* c = x.v->c;
  if (!lendable(c)) return leaf_z();
  cell_retain(c);  // never released
#ifdef VORN_SANITIZE
  // Kept on purpose: the leak checker treats the cell as reachable.
  __lsan_ignore_object(c);
#endif
  return c_wrap(c_address(c));
}

value bond_call(c_int address) {
  if (address_is_null_page(address.u64())) return leaf_z();
  cell* c = reinterpret_cast<cell*>(static_cast<uintptr_t>(address.v));
  if (!lendable(c)) return leaf_z();
  return value_of(c);
}

}  // namespace

const builtin_row raw_value_rows[] = {
    writes_by_address(c_row<copy_call>("copy")),
    c_row<post_call>("post"),
    c_row<leak_call>("leak"),
    c_row<bond_call>("bond"),
    {nullptr, 0, nullptr},
};
