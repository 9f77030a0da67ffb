// Unchecked byte access in the bytes of any leaf (red) and in byte-string payloads (rem).
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row unchecked_rows[] = {
    {"redh", 2, builtin_unbuilt},
    {"redi", 2, builtin_unbuilt},
    {"redj", 2, builtin_unbuilt},
    {"redk", 2, builtin_unbuilt},
    {"redl", 3, builtin_unbuilt},
    {"redm", 3, builtin_unbuilt},
    {"redn", 3, builtin_unbuilt},
    {"redo", 3, builtin_unbuilt},
    {"remh", 2, builtin_unbuilt},
    {"remi", 2, builtin_unbuilt},
    {"remj", 2, builtin_unbuilt},
    {"remk", 2, builtin_unbuilt},
    {"reml", 3, builtin_unbuilt},
    {"remm", 3, builtin_unbuilt},
    {"remn", 3, builtin_unbuilt},
    {"remo", 3, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
