#include "core/reader/definitions.h"

namespace {
// Even numbers: the low bit of a cached generation tells what kind of entry
// a leaf cache holds.
uint64_t generation = 2;
}  // namespace

uint64_t definitions_generation() { return generation; }
void definitions_touch() { generation += 2; }
