#include "builtins/families.h"

const builtin_impl bitlists_rows[] = {
    {nullptr, nullptr},
};
