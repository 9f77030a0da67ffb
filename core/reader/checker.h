// The bracket and comma check that every program text passes before it is
// squeezed and parsed.
//
// Pass 1 pairs the brackets left to right (inside bracket data only '[' and
// ']' count); they nest as deep as memory lets.  Pass 2 runs right to left
// and makes sure that every comma directly inside a parenthesised group
// belongs to a call list, i.e. to a group that the parser reads as the
// arguments of what precedes it.  A text whose first byte is '}' is the
// programmatic way out: it fails with the type "error" and carries the rest
// of the text as its excerpt.
#pragma once
#include <cstdint>

#include "support/report.h"
#include "support/str.h"

// True when the text passes; out and pos are then untouched.  False: out
// holds the first error; pos holds its position for the types "match" and
// "comma" and is untouched for "error".
bool source_check_brackets(str text, report& out, int64_t& pos);

// "parenthesis" for ( ), "bracket" for [ ], "wing" for { }.
str bracket_kind(unsigned char c);
