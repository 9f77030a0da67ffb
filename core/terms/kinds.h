// Value kinds: the class of every value on which the built-ins dispatch.
// Each kind's value is its one-letter code, and `kind_name` gives the name
// by which the built-in `type` shows it to programs.
#pragma once
#include "core/terms/cell.h"

enum class kind : char {
  real = 'r',   // "[real]": a leaf whose first byte is a blank
  post = 'a',   // "[post]": a byte string, a leaf whose first byte is "("
  cray = 'c',   // "[cray]": an array, a leaf whose first byte is a newline
  zits = 'u',   // "[zits]": bracket data
  numb = 'o',   // "[numb]": a numeral beginning "00", or a bit list ((J H) rest)
  hint = 'i',   // "[hint]": any other numeral, or a bit list ((J K) rest)
  void_ = 'e',  // "[void]": everything else, the leaf K included
};

kind value_kind(const cell* c);
const char* kind_name(kind k);
