// String copying, length and comparison: strlen, strcmp, strcpy and their relatives, strdup.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row string_rows[] = {
    {"strlen", 1, builtin_unbuilt},
    {"strnlen", 2, builtin_unbuilt},
    {"strcmp", 2, builtin_unbuilt},
    {"strncmp", 3, builtin_unbuilt},
    {"strcasecmp", 2, builtin_unbuilt},
    {"strncasecmp", 3, builtin_unbuilt},
    {"strcpy", 2, builtin_unbuilt},
    {"strncpy", 3, builtin_unbuilt},
    {"strcat", 2, builtin_unbuilt},
    {"strncat", 3, builtin_unbuilt},
    {"strdup", 1, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
