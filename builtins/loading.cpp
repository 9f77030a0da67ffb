#include "builtins/families.h"

const builtin_impl loading_rows[] = {
    {nullptr, nullptr},
};
