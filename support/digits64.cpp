#include "support/digits64.h"

// Declared extern in the header, so this definition has external linkage.
constexpr char digits64[65] = "_abcdefghijklmnopqrustvwzxy0123456789ABCDEFGHIJKLMNOPQRUSTVWZXY~";

namespace {
constexpr digit64_table table_of_digits() {
  digit64_table t{};
  for (int i = 0; i < 256; ++i) t.v[i] = -1;
  for (int i = 0; i < 64; ++i) t.v[static_cast<unsigned char>(digits64[i])] = static_cast<signed char>(i);
  return t;
}
}  // namespace

const digit64_table digit64_values = table_of_digits();
