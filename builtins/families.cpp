#include "builtins/families.h"

// Every family of built-in handlers; the registry looks names up here.
const builtin_impl* const builtin_families[] = {
    nullptr,
};
