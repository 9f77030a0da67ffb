// Files and descriptors.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row file_rows[] = {
    {"remove", 1, builtin_unbuilt},
    {"rename", 2, builtin_unbuilt},
    {"read", 3, builtin_unbuilt},
    {"write", 3, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
