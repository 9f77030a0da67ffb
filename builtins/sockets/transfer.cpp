// Sending and receiving.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row transfer_rows[] = {
    {"send", 4, builtin_unbuilt},
    {"sendto", 6, builtin_unbuilt},
    {"recv", 4, builtin_unbuilt},
    {"recvfrom", 6, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
