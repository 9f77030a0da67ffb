// Mathematics on reals, and integer magnitudes.
//
// Not computed yet: every row answers Z (builtin_unbuilt) until its handler
// is written; the names and arities are final.
#include "builtins/families.h"
#include "builtins/frame.h"

const builtin_row math_rows[] = {
    {"acos", 1, builtin_unbuilt},
    {"asin", 1, builtin_unbuilt},
    {"atan", 1, builtin_unbuilt},
    {"ceil", 1, builtin_unbuilt},
    {"cos", 1, builtin_unbuilt},
    {"cosh", 1, builtin_unbuilt},
    {"erf", 1, builtin_unbuilt},
    {"erfc", 1, builtin_unbuilt},
    {"exp", 1, builtin_unbuilt},
    {"fabs", 1, builtin_unbuilt},
    {"floor", 1, builtin_unbuilt},
    {"log", 1, builtin_unbuilt},
    {"sin", 1, builtin_unbuilt},
    {"sinh", 1, builtin_unbuilt},
    {"sqrt", 1, builtin_unbuilt},
    {"tan", 1, builtin_unbuilt},
    {"tanh", 1, builtin_unbuilt},
    {"fmod", 2, builtin_unbuilt},
    {"hypot", 2, builtin_unbuilt},
    {"nextafter", 2, builtin_unbuilt},
    {"pow", 2, builtin_unbuilt},
    {"ldexp", 2, builtin_unbuilt},
    {"frexp", 2, builtin_unbuilt},
    {"modf", 2, builtin_unbuilt},
    {"abs", 1, builtin_unbuilt},
    {"labs", 1, builtin_unbuilt},
    {nullptr, 0, nullptr},
};
