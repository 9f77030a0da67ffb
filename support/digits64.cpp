#include "support/digits64.h"

#include "support/check.h"

const char digits64[65] = "_abcdefghijklmnopqrustvwzxy0123456789ABCDEFGHIJKLMNOPQRUSTVWZXY~";

namespace {
struct digit_table {
  signed char v[256];
  digit_table() {
    for (int i = 0; i < 256; ++i) v[i] = -1;
    for (int i = 0; i < 64; ++i) v[static_cast<unsigned char>(digits64[i])] = static_cast<signed char>(i);
  }
};
const digit_table table;
}  // namespace

int digit64_value(unsigned char c) {
  int v = table.v[c];
  CHECK_B(v >= 0);
  return v;
}
