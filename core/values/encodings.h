// Bytes, lists and 64-bit words as terms built from the pair heads J and V
// and the leaves "I", "H" and "K".
//
// A J pair is ((J a) b): an application whose function part is an
// application whose function part is a leaf beginning with "J"; a is its
// first operand and b its second.  A V pair has a leaf beginning with "V".
//
//   jbyte   depth-3 tree of J pairs whose 8 leaves, left to right, are bits
//           0 to 7 of a byte: "I" for 1, "H" for 0
//   vbyte   the same from V pairs, with "K" for 1 and "H" for 0
//   vword   depth-3 tree of V pairs whose 8 operands are the vbytes of a
//           64-bit word, least significant byte first
//   jlist   "K" for the empty list, ((J head) rest) otherwise
//   jbytes  "K" (no bytes), a jbyte (that byte), or a J pair of two jbytes
//           (the bytes of the first, then those of the second)
//
// The readers look only at the shape of a term; they never reduce it.  All
// take their value by value and consume it.  Trees of jbytes and J trees of
// any depth are walked with explicit stacks.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "support/str.h"

bool jbytes_is(const value& v);
// The bytes of a jbytes term, in order; jbytes_is must hold.
str jbytes_text(const value& v);
// The bracket data of a J tree, or the leaf "Z" when any part of the tree is
// not a J tree.
value jlist_to_zits(value v);
bool vword_is(const value& v);
// The 8 bytes of a vword, byte 0 first; the top three levels must be V
// pairs (each vbyte is checked).
str vword_bytes(const value& v);
