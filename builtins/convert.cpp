#include "builtins/families.h"

const builtin_impl convert_rows[] = {
    {nullptr, nullptr},
};
