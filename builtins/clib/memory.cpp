// Memory blocks: malloc, calloc, realloc, free and the byte-block functions.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row memory_rows[] = {
    {"malloc", 1, builtin_unbuilt},
    {"calloc", 2, builtin_unbuilt},
    {"realloc", 2, builtin_unbuilt},
    {"free", 1, builtin_unbuilt},
    {"memchr", 3, builtin_unbuilt},
    {"memcmp", 3, builtin_unbuilt},
    {"memcpy", 3, builtin_unbuilt},
    {"memmove", 3, builtin_unbuilt},  // memmove shares the handler of memcpy
    {"memset", 3, builtin_unbuilt},
    {"bzero", 2, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
