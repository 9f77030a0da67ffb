#include "core/machine/compile_share.h"

#include <utility>

#include "core/machine/compile_parts.h"

namespace {

// A term of fewer cells than this is compiled again where it is reached.
constexpr int share_min_cells = 6;

}  // namespace

bool share_worth(const cell* e) {
  return !cell_is_leaf(e) && !cell_is_zits_mark(e) && cells_at_least(e, share_min_cells);
}

int share_find(const share_table& t, const cell* e, const std::vector<int32_t>& key) {
  auto it = t.find(e);
  if (it == t.end()) return -1;
  for (const share_entry& s : it->second)
    if (s.key == key) return s.label;
  return -1;
}

void share_note(share_table& t, const cell* e, std::vector<int32_t> key, int label) {
  t[e].push_back({std::move(key), label});
}
