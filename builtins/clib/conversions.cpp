// Numeric text conversions: atoi, atol, strtol, strtoul, atof, strtod.
//
// The integer conversions read into the Windows long, 32 bits, clamping
// with errno ERANGE (support/platform.h); atoi and atol are one handler.
// The end slot, 0 for none, is an 8-byte place anywhere in the program's
// memory that receives the address where the reading stopped: inside the
// text value's own bytes for a byte string or bracket data.
#include "builtins/binding.h"
#include "builtins/families.h"
#include "support/errno_kept.h"
#include "support/platform.h"
#include "support/record_field.h"

namespace {

// The base of an integer conversion: its low 32 bits, 0 or 2 to 36; any
// other base is refused before anything is read.
struct c_base {
  int32_t v;

  static bool accepts(const value& x) {
    if (!c_int::accepts(x)) return false;
    int32_t b = c_int::from(x).i32();
    return b == 0 || (b >= 2 && b <= 36);
  }
  static c_base from(const value& x) { return {c_int::from(x).i32()}; }
};

void store_end(c_addr_or_null slot, const char* end) {
  if (slot.p) record_write(slot.p, 0, end);
}

c_int atol_call(c_text t) { return c_int{platform_strtol(t.p, nullptr, 10)}; }

c_int strtol_call(c_text_in_place t, c_addr_or_null slot, c_base base) {
  const char* end;
  int32_t v = platform_strtol(t.p, &end, base.v);
  store_end(slot, end);
  return c_int{v};
}

c_uint strtoul_call(c_text_in_place t, c_addr_or_null slot, c_base base) {
  const char* end;
  uint32_t v = platform_strtoul(t.p, &end, base.v);
  store_end(slot, end);
  return c_uint{v};
}

c_real strtod_call(c_text_in_place t, c_addr_or_null slot) {
  const char* end;
  double v = platform_strtod(t.p, &end);
  store_end(slot, end);
  return c_real{v};
}

// atof reads as strtod does and never changes errno.
c_real atof_call(c_text t) {
  errno_kept kept;
  return c_real{platform_strtod(t.p, nullptr)};
}

}  // namespace

const builtin_row conversion_rows[] = {
    c_row<atol_call>("atoi"),
    c_row<atol_call>("atol"),
    writes_by_address(c_row<strtol_call>("strtol")),
    writes_by_address(c_row<strtoul_call>("strtoul")),
    c_row<atof_call>("atof"),
    writes_by_address(c_row<strtod_call>("strtod")),
    {nullptr, 0, nullptr},
};
