// The one total order on terms.
//
// Every leaf comes before every application.  Two leaves compare their
// payloads (leaf_size bytes) as unsigned bytes, the shorter one first when
// one is a prefix of the other.  Two applications compare their function
// parts, then their argument parts.  A cell always equals itself, which ends
// the comparison of shared subterms at once.
#pragma once

#include "core/terms/cell.h"

// +1 when a comes before b, -1 when b comes before a, 0 when they are equal.
int value_order(const cell* a, const cell* b);
