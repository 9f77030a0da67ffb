// The families of built-in handlers, each a table of (name, handler) rows
// ending in a row whose name is null.
#pragma once
#include "core/reader/registry.h"

extern const builtin_impl inspect_rows[];   // type rank raws tern lisp todo cray
extern const builtin_impl convert_rows[];   // init real zits cape
extern const builtin_impl split_rows[];     // buck wave left rght leaf
extern const builtin_impl arith_rows[];     // plus dash mult over cent powa
extern const builtin_impl compare_rows[];   // less gteq same diff cmpr
extern const builtin_impl element_rows[];   // look cork trim
extern const builtin_impl bitlists_rows[];  // lots lits
extern const builtin_impl loading_rows[];   // load road
