// Address resolution and names.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row resolve_rows[] = {
    {"getaddrinfo", 4, builtin_unbuilt},
    {"freeaddrinfo", 1, builtin_unbuilt},
    {"getnameinfo", 7, builtin_unbuilt},
    {"gethostname", 2, builtin_unbuilt},
    {"inet_ntop", 4, builtin_unbuilt},
    {"inet_pton", 3, builtin_unbuilt},
    {"gai_strerror", 1, builtin_unbuilt},
    {"addrinfo", 0, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
