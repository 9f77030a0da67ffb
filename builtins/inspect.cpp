#include "builtins/families.h"

const builtin_impl inspect_rows[] = {
    {nullptr, nullptr},
};
