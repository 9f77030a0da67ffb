#include "builtins/families.h"

const builtin_impl element_rows[] = {
    {nullptr, nullptr},
};
