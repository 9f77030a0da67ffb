// The annotator: arity, pending work, bracket-data mark and free-variable
// mask of a term, computed once per cell and cached in its header.
#pragma once
#include <cstdint>

#include "core/cell.h"

void value_annotate(value v);
void cell_annotate(cell* c);
void cell_set_arity(cell* c, int64_t e);
void cell_set_field(cell* c, uint64_t x);
// The mask a cell contributes to its parent (0 for length/count fields and
// bracket data).
uint64_t cell_mask(const cell* c);

int64_t value_arity(value v);
bool value_is_final(value v);
// Non-consuming forms for hot paths; they annotate the cell when needed.
int64_t cell_arity_of(cell* c);
bool cell_is_final(cell* c);
bool cell_is_zits(cell* c);
bool cell_is_closed(cell* c);
char value_form(value v);
char cell_form(const cell* c);
bool head_is_affine(value v);
bool cell_head_is_affine(cell* c);
bool value_is_zits(value v);
void value_expect_zits(value v);
bool value_is_closed(value v);
void value_expect_closed(value v);

// How the annotator learns a global name's definition: a pointer to the
// stored value, or null when the name is not defined.  Provided by the
// definitions table.
const value* definitions_lookup(const str& name);
