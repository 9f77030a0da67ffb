#include "builtins/families.h"

#include <cstring>

#include "builtins/frame.h"
#include "builtins/language/arith_dispatch.h"
#include "core/machine/vm.h"

namespace {

const builtin_row* const all_families[] = {
    inspect_rows, convert_rows, split_rows, arith_rows, compare_rows, element_rows, bitlists_rows, loading_rows,
    stream_rows, stdio_rows, string_rows, search_rows, conversion_rows, memory_rows, raw_value_rows, file_rows,
    directory_rows, ctype_rows, math_rows, time_rows, process_rows,
    rec_rows, ref_rows, rel_rows, unchecked_rows,
    connection_rows, resolve_rows, transfer_rows, option_rows,
    nullptr,
};

// Those that reach outside the process: files, streams, processes, the
// clock, sockets.
const builtin_row* const outside_families[] = {
    stream_rows, stdio_rows, file_rows, directory_rows, time_rows, process_rows,
    connection_rows, resolve_rows, transfer_rows, option_rows,
    nullptr,
};

// The operators' own computations on two small integers, for the register
// machine's fast paths (in vm_fast order).
const vm_small_op small_ops[] = {arith_plus.small, arith_dash.small, arith_mult.small, arith_over.small,
                                 arith_cent.small};
// The plain integer operations that the operators are on them, which the
// machine computes without calling the functions above (over and cent: the
// computations of over_small and cent_small, for a divisor that is not 0).
const vm_int_op small_plain[] = {vm_int_add, vm_int_sub, vm_int_mul, vm_int_floor_div, vm_int_magnitude_rem};

// Their whole work on any two operands, for the machine to ask for without
// making the application (vm_fast order).  The machine hands both operands
// over, so a left operand that nothing else holds shows the call's one
// reference (direct_holders) and may be changed in place.
value arith_work(int which, value a, value b) {
  static const arith_op* const ops[] = {&arith_plus, &arith_dash, &arith_mult, &arith_over, &arith_cent};
  bool unshared = leaf_unshared(a.c, direct_holders);
  return arith_apply(*ops[which], std::move(a), std::move(b), unshared);
}

}  // namespace

void builtins_install() {
  builtins_provide(all_families, outside_families);
  vm_provide_small_ops(small_ops, small_plain);
  vm_provide_comparisons(compare_small);
  vm_provide_cork(cork_handler, cork_value);
  // arith_rows starts with the five operators in vm_fast order.
  handler arith_handlers[5];
  static const char* const arith_names[] = {"plus", "dash", "mult", "over", "cent"};
  for (int i = 0; i < 5; ++i) {
    CHECK_B(std::strcmp(arith_rows[i].name, arith_names[i]) == 0);
    arith_handlers[i] = arith_rows[i].fn;
  }
  vm_provide_arith(arith_handlers, arith_work);
  static const vm_real_op real_ops[] = {arith_plus.real, arith_dash.real, arith_mult.real, arith_over.real,
                                        arith_cent.real};
  vm_provide_real_ops(real_ops);
}

value* builtin_refuse(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, leaf_z());
}
