#include "builtins/families.h"

#include "builtins/frame.h"

namespace {

const builtin_row* const all_families[] = {
    inspect_rows, convert_rows, split_rows, arith_rows, compare_rows, element_rows, bitlists_rows, loading_rows,
    stream_rows, stdio_rows, string_rows, search_rows, conversion_rows, memory_rows, raw_value_rows, file_rows,
    directory_rows, ctype_rows, math_rows, time_rows, process_rows,
    rec_rows, ref_rows, rel_rows, unchecked_rows,
    connection_rows, resolve_rows, transfer_rows, option_rows,
    nullptr,
};

}  // namespace

void builtins_install() { builtins_provide(all_families); }

value* builtin_unbuilt(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, leaf_z());
}
