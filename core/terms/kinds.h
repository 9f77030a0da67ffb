// Value kinds: the one-letter class of every value on which the built-ins
// dispatch.  r real, a byte string, c array, u bracket data, o exact
// fraction (numb), i integer (hint), e everything else.
#pragma once
#include "core/terms/cell.h"

char value_kind(value v);
char cell_kind(cell* c);
// The name by which the built-in `type` shows a kind: "[hint]" and so on.
const char* kind_name(char kind);
