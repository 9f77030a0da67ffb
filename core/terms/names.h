// Name tests and boolean leaves.
#pragma once
#include <cstdint>
#include <string_view>

#include "core/terms/cell.h"
#include "support/str.h"

// The 27 bytes of one-byte global names written "[c]" in program text.
extern const char op_name_chars[28];
bool is_op_name_char(unsigned c);

// A leaf that is one letter, a to z (a parameter or local name as the
// linker leaves it): the letter in *l.
bool leaf_letter(const cell* c, unsigned char* l);

bool name_is_identifier(const str& s);
bool name_is_identifier(std::string_view s);
bool name_is_variable(const str& s);
bool name_is_definable(const str& s);
bool name_is_plain(const str& s);
bool name_is_plain(std::string_view s);
void name_expect_plain(const str& s);
str name_unbracket(str s);
str name_bracket(str s);
