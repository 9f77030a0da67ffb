// Byte access inside byte strings, with bounds tests: the rel family.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row rel_rows[] = {
    {"relh", 2, builtin_unbuilt},
    {"reli", 2, builtin_unbuilt},
    {"relj", 2, builtin_unbuilt},
    {"relk", 2, builtin_unbuilt},
    {"rell", 3, builtin_unbuilt},
    {"relm", 3, builtin_unbuilt},
    {"reln", 3, builtin_unbuilt},
    {"relo", 3, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
