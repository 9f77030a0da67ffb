#include "builtins/language/arith_dispatch.h"
#include "builtins/families.h"

namespace {

value* plus(value* out, value* app) { return arith_handle(arith_plus, out, app); }
value* dash(value* out, value* app) { return arith_handle(arith_dash, out, app); }
value* mult(value* out, value* app) { return arith_handle(arith_mult, out, app); }
value* over(value* out, value* app) { return arith_handle(arith_over, out, app); }
value* cent(value* out, value* app) { return arith_handle(arith_cent, out, app); }
value* powa(value* out, value* app) { return arith_handle(arith_powa, out, app); }

}  // namespace

const builtin_row arith_rows[] = {
    {"plus", 2, plus}, {"dash", 2, dash}, {"mult", 2, mult}, {"over", 2, over}, {"cent", 2, cent}, {"powa", 2, powa},
    {nullptr, 0, nullptr},
};
