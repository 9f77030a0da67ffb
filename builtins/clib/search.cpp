// String search and tokens: strchr, strrchr, strstr, strpbrk, strspn,
// strtok, strtok_r.
//
// An address found in a byte string or bracket data points into that
// value's own bytes, so it is valid while the program holds the value.
// The byte searched for is the low 8 bits of the int argument (321 and -191
// search for "A").  The tokenisers write into the string they split, which
// is an address only; strtok keeps the one saved position of the process,
// strtok_r the position in the program's 8-byte slot (the Windows
// strtok_s).
#include <cstring>

#include "builtins/binding.h"
#include "builtins/families.h"
#include "support/platform.h"
#include "support/record_field.h"

namespace {

int byte_of(c_int b) { return static_cast<unsigned char>(b.v); }

c_int strchr_call(c_text_in_place t, c_int b) { return c_address(std::strchr(t.p, byte_of(b))); }
c_int strrchr_call(c_text_in_place t, c_int b) { return c_address(std::strrchr(t.p, byte_of(b))); }
c_int strstr_call(c_text_in_place t, c_text pattern) { return c_address(std::strstr(t.p, pattern.p)); }
c_int strpbrk_call(c_text_in_place t, c_text set) { return c_address(std::strpbrk(t.p, set.p)); }
c_int strspn_call(c_text t, c_text set) { return c_int{static_cast<int64_t>(std::strspn(t.p, set.p))}; }

// strtok's saved position: none until the first call with a string; a call
// with 0 and none gives 0.
char* strtok_position = nullptr;

c_int strtok_call(c_addr_or_null s, c_text delims) {
  return c_address(platform_strtok_s(static_cast<char*>(s.p), delims.p, &strtok_position));
}

// The slot may lie anywhere in the program's memory, aligned or not.  A
// position in the null page is no position, as is 0.
c_int strtok_r_call(c_addr_or_null s, c_text delims, c_addr slot) {
  char* position = record_read<char*>(slot.p);
  if (address_is_null_page(position)) position = nullptr;
  char* token = platform_strtok_s(static_cast<char*>(s.p), delims.p, &position);
  if (position) record_write(slot.p, 0, position);
  return c_address(token);
}

}  // namespace

const builtin_row search_rows[] = {
    c_row<strchr_call>("strchr"),
    c_row<strrchr_call>("strrchr"),
    c_row<strstr_call>("strstr"),
    c_row<strpbrk_call>("strpbrk"),
    c_row<strspn_call>("strspn"),
    writes_by_address(c_row<strtok_call>("strtok")),
    writes_by_address(c_row<strtok_r_call>("strtok_r")),
    {nullptr, 0, nullptr},
};
