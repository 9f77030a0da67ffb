// Process, environment and error numbers.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row process_rows[] = {
    {"abort", 0, builtin_unbuilt},
    {"assert", 1, builtin_unbuilt},
    {"exit", 1, builtin_unbuilt},
    {"getenv", 1, builtin_unbuilt},
    {"system", 1, builtin_unbuilt},
    {"raise", 1, builtin_unbuilt},
    {"rand", 0, builtin_unbuilt},
    {"rand_max", 0, builtin_unbuilt},
    {"srand", 1, builtin_unbuilt},
    {"errno", 0, builtin_unbuilt},
    {"strerror", 1, builtin_unbuilt},
    {"eintr", 0, builtin_unbuilt},
    {"eio", 0, builtin_unbuilt},
    {"enxio", 0, builtin_unbuilt},
    {"ebadf", 0, builtin_unbuilt},
    {"enomem", 0, builtin_unbuilt},
    {"eacces", 0, builtin_unbuilt},
    {"efault", 0, builtin_unbuilt},
    {"enodev", 0, builtin_unbuilt},
    {"einval", 0, builtin_unbuilt},
    {"enfile", 0, builtin_unbuilt},
    {"emfile", 0, builtin_unbuilt},
    {"econnaborted", 0, builtin_unbuilt},
    {"enotsock", 0, builtin_unbuilt},
    {"eopnotsupp", 0, builtin_unbuilt},
    {"eoverflow", 0, builtin_unbuilt},
    {"ewouldblock", 0, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
