// The annotator: arity, pending work, bracket-data mark and free-variable
// mask of a term, computed once per cell and cached in its header.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/terms/shapes.h"

// True for a leaf that names a global which the definitions do not hold
// (one-letter variables are not such names): annotating it would be a
// failed check, since a term may only be annotated once its names are all
// defined.
bool cell_is_undefined_name(const cell* c);
// Annotates a cell that is not annotated yet (the walk below it included).
void cell_annotate_walk(cell* c);
// The queries below annotate the term first.  The annotation is a cache in
// the header that never changes what the term means, so they take the term
// as a const cell.
inline void value_annotate(const cell* c) {
  if (!cell_annotated(c)) cell_annotate_walk(const_cast<cell*>(c));
}
// The application of g to x, made and annotated at once (its parts first),
// as substitution and the register machine build terms, so that no later
// walk needs to visit it.
value app_make_annotated(value g, value x);
// The numeral leaf of a small integer, annotated as every numeral is
// (arity 1): the leaf the operators and the register machine make.
cell* cell_leaf_int_annotated(int64_t v);
// The list cell or pair ((j h) rest), made and annotated at once, as two
// calls of app_make_annotated would make it; the three references are
// taken over.
cell* list_cell_make(cell* j, cell* h, cell* rest);
// Puts x (annotated) for the argument part of the annotated application c,
// which only the caller holds, and annotates c anew from its parts: a list
// built front to back, its last rest put in once known.  Gives the old
// argument part back.
value app_replace_right(cell* c, value x);
// An application made from the top down, as substitution makes the spine
// of a deep term: app_open makes it with its function part g (annotated,
// taken over) and with `slot` in place of its argument part, a pointer
// that is neither a reference nor a term; app_close puts x there (taken
// over), annotates the application and gives back what the slot held.
// Nothing may read the application in between.
cell* app_open(value g, cell* slot);
cell* app_close(cell* c, value x);
void cell_set_arity(cell* c, int64_t e);
void cell_set_field(cell* c, uint64_t x);
// The mask a cell contributes to its parent (0 for length/count fields and
// bracket data).
inline uint64_t cell_mask(const cell* c) {
  if (cell_is_leaf(c)) {
    unsigned t = leaf_raw_bytes(c)[0];
    // Length and count fields are not masks; a back-quote leaf's field holds
    // its line number, which must not read as free variables either.
    if (tag_is_digit(t) || t == tags::bracket || t == tags::cray || t == tags::backquote) return 0;
    return cell_field(c);
  }
  if (cell_is_zits_mark(c)) return 0;
  return cell_field(c);
}

// Number of leading lambdas of a term: the parameters of a definition.
int64_t cell_lambda_count(const cell* d);
// The arity that the annotator gives the leaves of a name defined as d: its
// leading lambdas, at most 11.
int64_t name_arity_of(const cell* d);
// The arity of the term's head; 1 for bracket data.
inline int64_t value_arity(const cell* c) {
  value_annotate(c);
  return cell_is_zits_mark(c) ? 1 : cell_arity(c);
}
// On the path of every step of both machines: always put inline.
inline __attribute__((always_inline)) bool value_is_final(const cell* c) {
  value_annotate(c);
  if (cell_is_zits_mark(c)) return true;
  return !cell_pending(c) && cell_arity(c) >= 1;
}
inline bool value_is_zits(const cell* c) {
  value_annotate(c);
  return cell_is_zits_mark(c);
}
inline bool value_is_closed(const cell* c) {
  value_annotate(c);
  return cell_mask(c) == 0;
}
// The syntactic form of a term; each form's value is its one-letter code.
// The heads must be the one-byte texts "\\" and "{".
enum class form : char {
  lambda = 'u',  // ((\ a) b)
  brace = 'i',   // ((({ a) b) c)
  other = 'o',   // anything else, leaves included
};
inline form value_form(const cell* c) {
  if (cell_is_leaf(c)) return form::other;
  const cell* f = cell_left(c);
  if (cell_is_leaf(f)) return form::other;
  const cell* l = cell_left(f);
  if (cell_is_one_byte_leaf(l, tags::lambda)) return form::lambda;
  if (!cell_is_leaf(l) && cell_is_one_byte_leaf(cell_left(l), tags::brace)) return form::brace;
  return form::other;
}
// Whether a head leaf's first byte names an affine prelude combinator (its
// arguments are taken unevaluated): one bit per byte.
extern const uint64_t affine_head_bytes[4];
inline bool head_byte_is_affine(unsigned b) { return (affine_head_bytes[b >> 6] >> (b & 63)) & 1; }
bool head_is_affine_app(const cell* c);
inline bool head_is_affine(const cell* c) {
  if (cell_is_leaf(c)) return head_byte_is_affine(leaf_raw_bytes(c)[0]);
  return head_is_affine_app(c);
}
void value_expect_zits(const cell* c);
