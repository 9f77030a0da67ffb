// Directory listing: opendir, readdir, closedir and the size of a dirent record.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row directory_rows[] = {
    {"opendir", 1, builtin_unbuilt},
    {"readdir", 1, builtin_unbuilt},
    {"closedir", 1, builtin_unbuilt},
    {"dirent", 0, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
