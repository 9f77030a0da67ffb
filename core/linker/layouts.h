// The C structure layouts that every program finds under the global name
// "_": one piece of bracket data describing the structures that the C
// library and socket bindings exchange with programs, so that programs can
// find a field's size and offset by name.
//
// Format: "[" then one type text per type then "]".  A type text is "["
// name, then its slots in ascending order of offset, then "]"; a slot is a
// field "[" name "[" size "]]" or a gap "[[" size "]]".  The slots tile the
// type exactly, so a field's offset is the sum of the sizes before it.
#pragma once
#include <cstdint>

#include "support/str.h"

// Places a field of `size` bytes at `offset` into a type text by splitting
// the gap that holds its first byte.  Both strings are consumed.  A field
// that starts at or beyond the type's end gives the text "69"; a field that
// runs past its gap or starts inside another field is a consistency failure.
str layout_add_field(int64_t size, int64_t offset, str name, str text);

// The whole layout text (272 bytes).
str c_layouts();
