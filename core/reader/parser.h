// The expression parser: one piece of checked and squeezed program text
// becomes a term.
//
// Precedence levels, loosest first, each cutting its text at its own
// depth-0 separators:
//   ; \ and brace groups (right)   ?  (left)   & |  (right)   = < > #  (right)
//   blank @  (left)   + - : .  (left)   * / % '  (left)   ^  (right)
// then unary operators (~ ! $ " `, postfix before prefix), juxtaposition and
// call lists, and primaries: names, numbers, bracket data, groups and single
// bytes.  An operator c between A and B gives ((c A) B), the blank gives
// (A B), a unary operator (c X); every empty operand is the leaf "}".
//
// The parser never reports an error: it expects text that passed the bracket
// and comma checker and was squeezed, split at depth-0 commas.  Nothing in
// it recurses: groups are read inside out, operator chains and unary
// operator runs in loops, so a text nests as deep as memory lets.
#pragma once
#include "core/terms/cell.h"
#include "support/str.h"

// The term of a checked, squeezed piece of program text.
value parse_text(str text);

// The five unary operator bytes: ~ ! $ " `.
bool char_is_prefix_op(unsigned char c);

// The 33 bytes that never start a primary of their own at the
// juxtaposition level (except '(' and '[', which open a group).
bool char_is_call_op(unsigned char c);

// Whether a '(' right after the byte `before` is read as a call list: the
// byte ends a primary (a word byte, a digit, a capital or other byte, ')'
// or ']').  After an operator, a brace or another '(' the group starts a
// primary sequence of its own and is a plain group.
bool call_list_follows(unsigned char before);
