// Tags: the first text byte of a leaf, which says what the leaf is.
//
// Every test of a leaf's first byte names the byte here instead of writing
// it as a bare character, so that a reader sees what is meant and a search
// finds every place that treats a kind of leaf.  The README's "Kinds and
// tags" section lists them with the value kinds.  The recognisers of the
// shapes built from these leaves are in core/terms/shapes.h.
#pragma once

namespace tags {

// ---- data leaves: never looked up as names ----------------------------------
constexpr unsigned char real = ' ';     // a real: the eight bytes of a double follow
constexpr unsigned char post = '(';     // a byte string (post)
constexpr unsigned char cray = '\n';    // an array (cray): slots, no closing NUL
constexpr unsigned char bracket = '[';  // a bracket text: bracket data or a bracketed name
constexpr unsigned char bracket_end = ']';

// ---- marks the machine writes ---------------------------------------------
constexpr unsigned char memo = ')';      // a memo mark: a global whose value is being computed
constexpr unsigned char raised = ']';    // a raised report (the head of an error value)
constexpr unsigned char backquote = '`';  // a back-quote, the argument vector's place

// ---- syntax heads -----------------------------------------------------------
constexpr unsigned char lambda = '\\';  // ((\ a) body)
constexpr unsigned char brace = '{';    // ((({ a) b) c)
constexpr unsigned char brace_end = '}';

// ---- the prelude's combinators that the code treats by name ------------------
constexpr unsigned char yes = 'K';       // truth, the first of two; also the empty list
constexpr unsigned char no = 'H';        // falsehood, the second of two
constexpr unsigned char fail = 'Z';      // failure, and the end of a byte string's list
constexpr unsigned char list = 'J';      // a list cell ((J head) rest); (J K) / (J H) lead a bit list
constexpr unsigned char pair = 'V';      // a pair ((V a) b)
constexpr unsigned char unset = 'U';     // an array's empty slot
constexpr unsigned char thrush = 'T';    // (T a) b = b a: an argument waiting for its function
constexpr unsigned char identity = 'I';  // I a = a
constexpr unsigned char compose = 'B';   // B a b c = a (b c)
constexpr unsigned char split = 'G';     // G a b: a pair split of b (bracket data's head)
constexpr unsigned char rebuild = 'X';   // X a b c d = V b (a d) c: rebuilds a bracket tree

// ---- numerals -----------------------------------------------------------------
constexpr unsigned char digit_zero = '0';  // also a numeral's minus sign
constexpr unsigned char digit_nine = '9';

}  // namespace tags

// A numeral's first byte.
inline bool tag_is_digit(unsigned t) { return t - unsigned(tags::digit_zero) <= 9u; }
// The first byte of a data leaf (real, post, cray, bracket text) or of a
// numeral: a leaf that no name lookup ever sees.
inline bool tag_is_data(unsigned t) {
  return tag_is_digit(t) || t == tags::real || t == tags::cray || t == tags::post || t == tags::bracket;
}
// A mark of the machine: a memo mark, a raised report or a back-quote.
inline bool tag_is_mark(unsigned t) { return t == tags::memo || t == tags::raised || t == tags::backquote; }
