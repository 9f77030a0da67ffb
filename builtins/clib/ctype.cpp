// Character classes and case.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row ctype_rows[] = {
    {"isalnum", 1, builtin_unbuilt},
    {"isalpha", 1, builtin_unbuilt},
    {"isblank", 1, builtin_unbuilt},
    {"isdigit", 1, builtin_unbuilt},
    {"isgraph", 1, builtin_unbuilt},
    {"islower", 1, builtin_unbuilt},
    {"isprint", 1, builtin_unbuilt},
    {"ispunct", 1, builtin_unbuilt},
    {"isspace", 1, builtin_unbuilt},
    {"isupper", 1, builtin_unbuilt},
    {"isascii", 1, builtin_unbuilt},
    {"toascii", 1, builtin_unbuilt},
    {"tolower", 1, builtin_unbuilt},
    {"toupper", 1, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
