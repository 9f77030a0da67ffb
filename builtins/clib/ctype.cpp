// Character classes and case: the ten predicates, isascii, toascii,
// tolower and toupper over a character code, the low 32 bits of an
// integer read as a signed int.
//
// The C library's tables cover the codes -1 (EOF) to 255 only; every other
// code belongs to no class and keeps its case, so it never reaches them.
// The process stays in the C locale: codes 128 to 255 belong to no class.
#include <ctype.h>

#include "builtins/binding.h"
#include "builtins/families.h"

namespace {

using char_map = int (*)(int);

bool in_tables(int32_t c) { return c >= -1 && c <= 255; }

template <char_map F>
c_bool class_call(c_int c) {
  return c_bool{in_tables(c.i32()) && F(c.i32()) != 0};
}

template <char_map F>
c_int case_call(c_int c) {
  return c_int{in_tables(c.i32()) ? F(c.i32()) : c.i32()};
}

c_bool isascii_call(c_int c) { return c_bool{c.u32() < 128}; }
c_int toascii_call(c_int c) { return c_int{c.v & 127}; }

}  // namespace

const builtin_row ctype_rows[] = {
    c_row<class_call<::isalnum>>("isalnum"),
    c_row<class_call<::isalpha>>("isalpha"),
    c_row<class_call<::isblank>>("isblank"),
    c_row<class_call<::isdigit>>("isdigit"),
    c_row<class_call<::isgraph>>("isgraph"),
    c_row<class_call<::islower>>("islower"),
    c_row<class_call<::isprint>>("isprint"),
    c_row<class_call<::ispunct>>("ispunct"),
    c_row<class_call<::isspace>>("isspace"),
    c_row<class_call<::isupper>>("isupper"),
    c_row<isascii_call>("isascii"),
    c_row<toascii_call>("toascii"),
    c_row<case_call<::tolower>>("tolower"),
    c_row<case_call<::toupper>>("toupper"),
    {nullptr, 0, nullptr},
};
