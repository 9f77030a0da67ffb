#include "builtins/families.h"

const builtin_impl compare_rows[] = {
    {nullptr, nullptr},
};
