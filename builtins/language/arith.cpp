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

const builtin_impl arith_rows[] = {
    {"plus", plus}, {"dash", dash}, {"mult", mult}, {"over", over}, {"cent", cent}, {"powa", powa},
    {nullptr, nullptr},
};
