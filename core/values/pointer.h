// Raw addresses of values, for the C-library and socket bindings that pass
// program values to functions expecting a pointer to bytes.
//
// Integers travel as addresses; byte strings and bracket data hand out
// their own leaf storage, which ends with the leaf's NUL:
//
//   integer       the integer's low 64 bits, unchecked
//   byte string   its payload (post_size bytes), then a NUL
//   bracket leaf  its whole text with the outer brackets, then a NUL
//
// Nothing is copied, so a function that writes through the address changes
// the value for every holder.  The address is valid only while the leaf
// lives.  A bracket-data application has no text of its own: it is first
// flattened into one bracket leaf, which the caller's handle then holds.
#pragma once
#include "core/terms/cell.h"

// True for the kinds that have an address: integers, byte strings and
// bracket data.  Callers give "Z" for every other argument.
bool value_has_pointer(const value& v);
// The address of v, which must pass value_has_pointer (a failed check
// otherwise).  v is the caller's own handle and must stay alive while the
// address is in use; a bracket-data application in v is replaced there by
// its flattened leaf, so that the text lives exactly as long as that handle.
void* value_pointer(value& v);
