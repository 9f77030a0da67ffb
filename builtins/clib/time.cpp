// Time: the clock, calendar conversions and formatting.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row time_rows[] = {
    {"time", 1, builtin_unbuilt},
    {"difftime", 2, builtin_unbuilt},
    {"gmtime", 1, builtin_unbuilt},
    {"localtime", 1, builtin_unbuilt},
    {"mktime", 1, builtin_unbuilt},
    {"asctime", 1, builtin_unbuilt},
    {"ctime", 1, builtin_unbuilt},
    {"strftime", 4, builtin_unbuilt},
    {"time_t", 0, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
