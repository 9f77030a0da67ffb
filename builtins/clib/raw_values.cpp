// Values in raw memory: copy, post, leak and bond.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row raw_value_rows[] = {
    {"copy", 2, builtin_unbuilt},
    {"post", 2, builtin_unbuilt},
    {"leak", 1, builtin_unbuilt},
    {"bond", 1, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
