// Bit strings, bit lists and numerals: the encodings every number shares.
//
// A number is a list of bits.  Programs see it as an explicit bit list
//   ((J b0) ((J b1) ( ... ((J b(n-1)) end))))
// of leaves K (1) and H (0), whose end is the leaf K or a numeral leaf that
// continues the list, or as a numeral leaf alone.  Arithmetic reads a list as
// a `bitstr`: a str whose little-endian bytes hold a natural N >= 1 whose
// highest set bit is an end marker and whose bits below it are the elements.
//
//   numeral                          list                     N
//   "0"                              [1]                      3
//   digits of m >= 1                 integer +m               4m + 3
//   "0" + digits of m >= 1           integer -m               4m + 1
//   "00"                             [0]                      2
//   "00" + k >= 1 zeros              [0, k zeros]             2^(k+1)
//   "00" + k zeros + digits of R     [0, k zeros, 1, R's      2^(k+1) + R 2^(k+2)
//                                     bits below its top]
//
// The bits_* operations read a str simply as a natural number (the empty
// str is 0); their results may keep zero bytes at the top until bits_trim.
//
// Unless noted otherwise every operation consumes its str and value
// arguments; bits_set changes its str in place.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/numbers/natural.h"
#include "support/str.h"

// ---- list view of a bitstr ---------------------------------------------------

bool bitstr_is_valid(str s);
bool bitstr_is_numeral(str s);
int64_t bitstr_length(str s);
value bitstr_to_bitlist(str s);
value bitstr_to_value(str s);
str bitstr_to_numeral(str s);
str bits_of_numeral(str t);

// ---- values --------------------------------------------------------------------

// The outermost cell only: K, a leaf starting with a digit, or ((J b) rest)
// with b a leaf starting with H or K.
bool value_is_bit_list(const value& v);
// One cell of a bit list: ((J b) rest) with b a leaf starting with K or H.
bool cell_is_bit_cell(const cell* c);
void value_expect_bit_list(const value& v);
// The bitstr of a bit list.  A list that is malformed below its first cell
// (an inner cell that is not ((J b) rest) with a boolean leaf b) reads as the
// empty str; a final leaf that is neither K nor a numeral is read byte by
// byte as if it were digits.  Use value_bits_checked to refuse such lists.
str value_bits(const value& v);
str value_numeral(const value& v);
value numeral_head(str t);
// The numeral of the list without its first element (K for the empty
// rest); Z for a numeral whose tail would have to be converted into binary
// and back past the limits of core/numbers/limits.h.
value numeral_tail(str t);
// The same for a numeral leaf d.  The tail of a number whose list a
// machine word holds is made from that word, without decimal work.
value numeral_leaf_head(const cell* d);
value numeral_leaf_tail(const cell* d);

// Numbers whose bitstr N (read as a natural number) is below 2^64, held as
// N in a word: integers of magnitude below 2^62 and numbs whose numeral
// text holds up to 19 digits after its zeros.  N's bit 0 is the list's first
// element, and N >> 1 is the rest of the list.
// The numeral of a numb is "00", k zeros, then the digits of R (none for
// R = 0): N = 2^(k + 1) (2R + 1).  k and R of a numb numeral leaf whose R
// has at most 19 digits (so that a word holds it); false for any other
// value.
bool numb_numeral_parts(const cell* d, int64_t* k, uint64_t* r);
// N of a numeral leaf, or of an integer v; false when it is 2^64 or more.
bool numeral_small_bits(const cell* d, uint64_t* n);
bool int_small_bits(int64_t v, uint64_t* n);
// The number of the list N (N >= 1) when it is an integer (N odd and at
// least 3): true with it in *v.
bool small_bits_int(uint64_t n, int64_t* v);
// The value of the list N (N >= 1): K for the empty list (N = 1), else its
// numeral leaf.
value small_bits_value(uint64_t n);

// Checking readers for values that programs built.  They walk the whole list
// (iteratively) and accept it only when every cell is ((J b) rest) with J a
// leaf starting with "J" and b a leaf starting with "K" or "H", and the final
// leaf starts with "K" or consists of digits only.  A bare K or digit leaf is
// a list too.  Built-ins answer Z for values these refuse.
bool value_is_number_list(const value& v);
// On success stores the bitstr in *out (when out is not null).
bool value_bits_checked(const value& v, str* out);
// True for a leaf starting with a digit whose bytes are all digits.
bool leaf_is_numeral(const cell* c);

// ---- naturals ------------------------------------------------------------------

int bits_get(int64_t i, str n);
void bits_set(int64_t i, int bit, str& n);
str bits_trim(str n);
bool bits_is_zero(str n);
bool bits_nonzero(str n);
// N div d into *quotient (as many bytes as N, not trimmed); returns N mod d.
int64_t bits_div_small(str n, int64_t d, str* quotient);

// ---- 64-bit helpers ------------------------------------------------------------

// ---- shared with the other number files ----------------------------------------

// N of a numeral text (the same as bits_of_numeral, as limbs).
nat numeral_nat(const unsigned char* t, int64_t n);
// The numeral text of a valid N other than 1.
str numeral_of_nat(const nat& N);
// N mod 2^128 of a numeral text, without building N.
unsigned __int128 numeral_low128(const unsigned char* t, int64_t n);
// Bit i of N of a numeral text where it is known without converting the
// numeral into binary: the low 128 bits (the last digits decide them) and
// every bit above a bound of the top (0).  The bound comes from the count
// of digits and the first 20 of them, and lies at most one above the top.
// False for the bits between them.
bool numeral_bit_known(const unsigned char* t, int64_t n, int64_t i, int* bit);
// Bit 0 or 1 of N of a numeral leaf: its kind and its sign (zero's end
// marker for "0" and "00"), read from the first bytes of its text, which
// are written even while a long integer's other digits wait (cell.h).
int numeral_leaf_head_bit(const cell* c, int i);
nat nat_of_str(const str& s);
// A str of exactly n bytes holding a (n >= nat_bytes_needed(a)).
str str_of_nat(const nat& a, int64_t n);
// A str of nat_bytes_needed(a) bytes.
str str_of_nat_trimmed(const nat& a);
// Decimal digits of a natural, most significant first ("" for zero).
str decimal_of_nat(const nat& a);
