// String copying, length and comparison: strlen, strcmp, strcpy and their
// relatives, strdup.
//
// Texts that are only read are byte strings (up to the payload's first
// NUL), bracket data (its text with the brackets) or addresses; every
// destination is an address.  strcmp and strncmp answer -1, 0 or 1 over
// unsigned bytes; the case-insensitive pair and strdup are the Windows
// runtime's (support/platform.h).
#include <cstring>

#include "builtins/binding.h"
#include "builtins/families.h"
#include "support/platform.h"

namespace {

c_int sign_of(int d) { return c_int{(d > 0) - (d < 0)}; }
char* destination(c_addr d) { return static_cast<char*>(d.p); }

c_int strlen_call(c_text t) { return c_int{static_cast<int64_t>(std::strlen(t.p))}; }
c_int strnlen_call(c_text t, c_int max) { return c_int{static_cast<int64_t>(strnlen(t.p, t.clip(max.u64())))}; }

c_int strcmp_call(c_text a, c_text b) { return sign_of(std::strcmp(a.p, b.p)); }
c_int strncmp_call(c_text a, c_text b, c_int n) { return sign_of(std::strncmp(a.p, b.p, n.u64())); }
c_int strcasecmp_call(c_text a, c_text b) { return c_int{platform_stricmp(a.p, b.p)}; }
c_int strncasecmp_call(c_text a, c_text b, c_int n) { return c_int{platform_strnicmp(a.p, b.p, n.u64())}; }

// The copies move the measured text at once, so that a destination that
// overlaps its source still receives the source as it was.
c_int strcpy_call(c_addr d, c_text s) {
  std::memmove(d.p, s.p, std::strlen(s.p) + 1);
  return c_address(d.p);
}
c_int strcat_call(c_addr d, c_text s) {
  char* end = destination(d);
  end += std::strlen(end);
  std::memmove(end, s.p, std::strlen(s.p) + 1);
  return c_address(d.p);
}
c_int strncpy_call(c_addr d, c_addr s, c_int n) {
  return c_address(std::strncpy(destination(d), static_cast<const char*>(s.p), n.u64()));
}
c_int strncat_call(c_addr d, c_text s, c_int n) { return c_address(std::strncat(destination(d), s.p, s.clip(n.u64()))); }

c_int strdup_call(c_text_or_null t) { return c_address(platform_strdup(t.p)); }

}  // namespace

const builtin_row string_rows[] = {
    c_row<strlen_call>("strlen"),
    c_row<strnlen_call>("strnlen"),
    c_row<strcmp_call>("strcmp"),
    c_row<strncmp_call>("strncmp"),
    c_row<strcasecmp_call>("strcasecmp"),
    c_row<strncasecmp_call>("strncasecmp"),
    writes_by_address(c_row<strcpy_call>("strcpy")),
    writes_by_address(c_row<strncpy_call>("strncpy")),
    writes_by_address(c_row<strcat_call>("strcat")),
    writes_by_address(c_row<strncat_call>("strncat")),
    c_row<strdup_call>("strdup"),
    {nullptr, 0, nullptr},
};
