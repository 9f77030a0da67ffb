#include "builtins/families.h"

const builtin_impl arith_rows[] = {
    {nullptr, nullptr},
};
