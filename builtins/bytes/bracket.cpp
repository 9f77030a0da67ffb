// Byte access inside bracket data: the rec family.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row rec_rows[] = {
    {"rech", 2, builtin_unbuilt},
    {"reci", 2, builtin_unbuilt},
    {"recj", 2, builtin_unbuilt},
    {"reck", 2, builtin_unbuilt},
    {"recl", 3, builtin_unbuilt},
    {"recm", 3, builtin_unbuilt},
    {"recn", 3, builtin_unbuilt},
    {"reco", 3, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
