// Socket options, peer names, byte order and descriptor sets.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row option_rows[] = {
    {"setsockopt", 5, builtin_unbuilt},
    {"getpeername", 3, builtin_unbuilt},
    {"htonl", 1, builtin_unbuilt},
    {"htons", 1, builtin_unbuilt},
    {"ntohl", 1, builtin_unbuilt},
    {"ntohs", 1, builtin_unbuilt},
    {"fd_set", 2, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
