#include "builtins/families.h"

// Every family of built-in handlers; the registry looks names up here.
const builtin_impl* const builtin_families[] = {
    inspect_rows, convert_rows, split_rows, arith_rows, compare_rows, element_rows, bitlists_rows, loading_rows,
    nullptr,
};
