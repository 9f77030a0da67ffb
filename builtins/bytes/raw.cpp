// Byte access at raw addresses: the ref family.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row ref_rows[] = {
    {"refh", 1, builtin_unbuilt},
    {"refi", 1, builtin_unbuilt},
    {"refj", 1, builtin_unbuilt},
    {"refk", 1, builtin_unbuilt},
    {"refl", 2, builtin_unbuilt},
    {"refm", 2, builtin_unbuilt},
    {"refn", 2, builtin_unbuilt},
    {"refo", 2, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
