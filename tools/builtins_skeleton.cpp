// Prints the skeleton of docs/builtins.md: one section per family of
// built-ins, in the order of the family tables, and one entry per built-in
// with its arity, taken from the tables themselves.  The reference's text
// is written by hand under these entries; the unit test
// tests/unit/test_builtins_doc.cpp keeps names and arities in step.
//
//   build/tools/builtins_skeleton > skeleton.md
//
// Ends with status 1 when the families listed here do not cover the
// registry exactly (a family added to builtins/families.cpp and not here).
#include <cstdio>
#include <set>
#include <string>

#include "builtins/families.h"

namespace {

struct family {
  const char* title;
  const builtin_row* rows;
};

const family families[] = {
    {"Inspection", inspect_rows},
    {"Conversion", convert_rows},
    {"Splitting", split_rows},
    {"Arithmetic operators", arith_rows},
    {"Comparison", compare_rows},
    {"Elements", element_rows},
    {"Bit lists", bitlists_rows},
    {"Run-time loading", loading_rows},
    {"Streams", stream_rows},
    {"Stream input and output", stdio_rows},
    {"Strings", string_rows},
    {"String search and tokens", search_rows},
    {"Numeric text conversions", conversion_rows},
    {"Memory blocks", memory_rows},
    {"Values and raw memory", raw_value_rows},
    {"Files and descriptors", file_rows},
    {"Directories", directory_rows},
    {"Character classes", ctype_rows},
    {"Mathematics", math_rows},
    {"Time", time_rows},
    {"Process, environment and error numbers", process_rows},
    {"Byte access: bracket data (rec)", rec_rows},
    {"Byte access: raw memory (ref)", ref_rows},
    {"Byte access: byte strings (rel)", rel_rows},
    {"Byte access: unchecked (red, rem)", unchecked_rows},
    {"Sockets and connections", connection_rows},
    {"Address resolution", resolve_rows},
    {"Sending and receiving", transfer_rows},
    {"Socket options, byte order and descriptor sets", option_rows},
};

}  // namespace

int main() {
  builtins_install();
  std::set<std::string> listed;
  for (const family& f : families) {
    std::printf("## %s\n\n", f.title);
    for (const builtin_row* r = f.rows; r->name; ++r) {
      std::printf("### `%s` (arity %d)\n\n", r->name, r->arity);
      listed.insert(r->name);
    }
  }
  std::set<std::string> registry;
  for (builtinmap_node* it = builtins_get().begin(); it;) registry.insert(std::string(str_view(tree_next(it)->key)));
  if (listed != registry) {
    std::fprintf(stderr, "builtins_skeleton: the families listed cover %zu names, the registry holds %zu\n",
                 listed.size(), registry.size());
    return 1;
  }
  return 0;
}
