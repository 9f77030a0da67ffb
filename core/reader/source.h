// Source text utilities shared by the loaders, the bracket checker and the
// expression parser.
//
// Brackets are ( ) [ ] { }.  Inside a group opened by '[' (bracket data)
// only '[' and ']' count; inside '(' or '{' all three kinds count.  A byte is
// at depth 0 when it lies inside no group (the opener of a depth-0 group is
// itself at depth 0).  The depth-0 operations expect balanced text, as the
// bracket checker guarantees for program text.
#pragma once
#include <cstdint>

#include "support/fields.h"
#include "support/str.h"

// Like source_read_file, but reports instead of failing: false when the
// file cannot be opened or a read error occurs (a directory, for one).
bool source_try_read_file(const str& path, str& out);

// The canonical form the parser expects: no blanks or newlines at either
// end, and every run of blanks and newlines outside bracket data reduced to
// one blank (where it separates two operands) or to nothing.
str source_squeeze(str text);

// Depth-0 positions, ascending, whose byte is one of the NUL-terminated set.
// The caller owns (and frees) the list.
poslist source_separators(str text, const char* set);

// First depth-0 position at or after `from` whose byte is in the set, or -1.
int64_t source_find_top(int64_t from, str text, str set);

// A position 0 <= n <= 2^30 as five base-64 digits, most significant first;
// 2^30 is "!!!!!".
str digit64_text(int64_t n);
