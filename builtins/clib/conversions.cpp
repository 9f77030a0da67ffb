// Numeric text conversions: atoi, atol, strtol, strtoul, atof, strtod.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row conversion_rows[] = {
    {"atoi", 1, builtin_unbuilt},
    {"atol", 1, builtin_unbuilt},  // atol shares the handler of atoi
    {"strtol", 3, builtin_unbuilt},
    {"strtoul", 3, builtin_unbuilt},
    {"atof", 1, builtin_unbuilt},
    {"strtod", 2, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
