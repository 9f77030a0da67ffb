// Fuzz target for the reader and loader: any bytes go through the bracket and comma
// check; a text that passes is squeezed, split at depth-0 commas and parsed
// piece by piece, as program loading reads a program.  Besides crashes,
// hangs and sanitizer reports it traps on broken invariants: a failed check
// must carry a position inside the text, squeezing must be idempotent, the
// parser must make exactly one backquote leaf per backquote outside bracket
// data (program loading numbers them), and on small texts the parse must
// equal the literal level-by-level reading.  Then the text is loaded after
// the prelude.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "core/reader/checker.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/reader/program_load.h"
#include "core/reader/parser.h"
#include "core/reader/source.h"
#include "fuzz/fuzz_tables.h"
#include "support/fields.h"
#include "support/report.h"
#include "tests/reference_parser.h"

namespace {

void require(bool ok) {
  if (!ok) __builtin_trap();
}

// Leaves whose text starts with a backquote, by an explicit stack.
int64_t backquote_leaves(const value& v) {
  int64_t n = 0;
  std::vector<const cell*> work{v.c};
  while (!work.empty()) {
    const cell* c = work.back();
    work.pop_back();
    if (cell_is_leaf(c)) {
      n += leaf_tag(c) == '`';
    } else {
      work.push_back(cell_left(c));
      work.push_back(cell_right(c));
    }
  }
  return n;
}

// Backquotes outside square brackets, counted the way program loading
// counts them on the raw text.
int64_t backquotes_in(const str& text) {
  int64_t n = 0, depth = 0;
  for (int64_t i = 0; i < str_len(text); ++i) {
    unsigned c = str_bytes(text)[i];
    if (c == '[') ++depth;
    else if (c == ']') --depth;
    else if (c == '`' && depth == 0) ++n;
  }
  return n;
}

bool same_term(const value& a, const value& b) {
  std::vector<std::pair<const cell*, const cell*>> work{{a.c, b.c}};
  while (!work.empty()) {
    auto [x, y] = work.back();
    work.pop_back();
    if (cell_is_leaf(x) != cell_is_leaf(y)) return false;
    if (cell_is_leaf(x)) {
      int64_t n = leaf_size(x);
      if (n != leaf_size(y) || std::memcmp(leaf_bytes(x), leaf_bytes(y), static_cast<size_t>(n)) != 0) return false;
    } else {
      work.push_back({cell_left(x), cell_left(y)});
      work.push_back({cell_right(x), cell_right(y)});
    }
  }
  return true;
}

void check_squeeze_parse(const str& text) {
  str squeezed = source_squeeze(text);
  // Any text squeezes without failing; only checked text goes further.
  report r = report_make();
  int64_t pos = -1;
  if (!source_check_brackets(text, r, pos)) {
    if (str_is(r.type, "error")) {
      require(str_bytes(text)[0] == '}' && pos == -1);
    } else {
      require(str_is(r.type, "match") || str_is(r.type, "comma"));
      require(pos >= 0 && pos < str_len(text));
    }
    return;
  }
  require(str_eq(source_squeeze(squeezed), squeezed));
  const bool small = str_len(squeezed) <= 256;
  poslist cuts = source_separators(squeezed, ",");
  str piece = field_first(cuts, squeezed);
  int64_t quotes = 0;
  for (;;) {
    value term = parse_text(piece);
    quotes += backquote_leaves(term);
    if (small) require(same_term(term, reference_parser::text(piece)));
    if (cuts.empty()) break;
    piece = field_next(cuts, squeezed);
  }
  require(quotes == backquotes_in(text));
}

// Program loading after the prelude and the placeholders: the tables
// start at the snapshot, and what the load wrote is undone afterwards
// (fuzz_tables.h).  Linking and running are the run target's part.
void load(const str& text) {
  fuzz_tables::begin_input(false);
  report loaded = program_load(text);
  (void)loaded;
  fuzz_tables::end_input();
}

// Every stage sees every input.
void (*const stages[])(const str&) = {
    check_squeeze_parse,
    load,
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  str text = str_from_bytes(data, static_cast<int64_t>(size));
  for (auto stage : stages) stage(text);
  return 0;
}
