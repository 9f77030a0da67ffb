// String search and tokens: strchr, strrchr, strstr, strpbrk, strspn, strtok, strtok_r.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row search_rows[] = {
    {"strchr", 2, builtin_unbuilt},
    {"strrchr", 2, builtin_unbuilt},
    {"strstr", 2, builtin_unbuilt},
    {"strpbrk", 2, builtin_unbuilt},
    {"strspn", 2, builtin_unbuilt},
    {"strtok", 2, builtin_unbuilt},
    {"strtok_r", 3, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
