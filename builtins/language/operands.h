// Operand readers shared by the built-ins that inspect, convert, split and
// index values: positions, sound numbers and their bit strings, the term
// form of applied bracket data, the text of bracket data, and the 64-bit
// image of a real; and the copying of array slots that slices and repeats
// share.
//
// Programs can build any term, so every reader here refuses a malformed
// shape with false or null instead of reaching an internal check.
#pragma once
#include <cstdint>

#include "builtins/frame.h"
#include "support/str.h"

// A position argument: an integer whose bit list is well formed, as a
// signed 64-bit integer (the low 64 bits of the magnitude, negated for a
// negative integer; the leaf K reads as 0).  False for anything else.
bool position_arg(const value& v, int64_t* out);

// A position counted from the end when negative: p + len.  False when it
// is still negative.
inline bool position_from_end(int64_t& p, int64_t len) {
  if (p < 0) p += len;
  return p >= 0;
}

// The bit string of a sound number (see core/numbers/bits.h), false otherwise
// and when reading it would cost past the limits (number_read_fits).  The
// bit strings of the last few large numbers read are kept (with a reference
// to the number), so a loop that reads a large number bit by bit converts it
// once.
bool number_bitstr(const value& v, str* out);

// The bits of a number (a numeral, or a list of bits possibly ending in
// one), estimated from above without reading it: each element of a list
// is one bit, and each digit of a numeral at most log2(10) bits.  The
// limits of core/numbers/limits.h are checked on these sizes.
double number_size_bits(const value& v);
// The estimated seconds of reading a sound number into its bit string
// (number_bitstr): the numeral it is or ends in is converted into binary.
double number_read_cost(const value& v);
// Whether reading it fits the limits, and whether reading it and writing
// a number of its size back as a numeral does.
bool number_read_fits(const value& v);
bool number_rewrite_fits(const value& v);

// How many bit strings and flattened texts the readers above have computed
// since the start, found in no cache.  Tests bound it: a loop over the
// elements of one large value computes its text once.
int64_t operand_texts_made();

// Forgets every text the caches above keep, after a write into a leaf in
// place that other values may hold: a numeral at the end of a bit list,
// a bracket leaf inside bracket data held as an application.
void operand_caches_clear();

// The tree T of bracket data in its applied form ((V (X J)) T): the term is
// an application whose function part is an application, whose head leaf
// begins with V, and whose argument (X J) is an application of two leaves
// beginning with X and J.  Null for every other shape.
cell* zits_term_tree(const cell* v);

// The text of bracket data between its outer brackets: read in place for a
// single leaf, flattened for data made of parts (the flattened texts of the
// last few large such values are kept, as the bit strings of numbers are).
// The bytes stay valid while the value and this object live.
struct zits_body {
  str flat{static_cast<str_block*>(nullptr)};  // made only for data of several leaves
  const unsigned char* p;
  int64_t n;
  explicit zits_body(const value& z);
};


// The 64 bits of a real leaf's double, little-endian as stored.
uint64_t real_image(const value& v);
value real_of_image(uint64_t bits);

