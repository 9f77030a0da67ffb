#include "builtins/families.h"

const builtin_impl split_rows[] = {
    {nullptr, nullptr},
};
