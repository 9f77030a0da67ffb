// Sockets and connections.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row connection_rows[] = {
    {"socket", 3, builtin_unbuilt},
    {"bind", 3, builtin_unbuilt},
    {"connect", 3, builtin_unbuilt},
    {"listen", 2, builtin_unbuilt},
    {"accept", 3, builtin_unbuilt},
    {"shutdown", 2, builtin_unbuilt},
    {"closesocket", 1, builtin_unbuilt},
    {"af_unspec", 0, builtin_unbuilt},
    {"ai_passive", 0, builtin_unbuilt},
    {"sock_stream", 0, builtin_unbuilt},  // sock_stream shares the handler of ai_passive
    {nullptr, 0, nullptr},
};
