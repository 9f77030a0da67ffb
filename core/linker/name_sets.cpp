#include "core/linker/name_sets.h"

#include <algorithm>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/terms/annotate.h"
#include "core/terms/names.h"
#include "core/terms/shapes.h"

namespace {

std::string_view cell_name(const cell* c) {
  return std::string_view(reinterpret_cast<const char*>(leaf_bytes(c)), static_cast<size_t>(leaf_size(c)));
}

int name_compare(const cell* a, const cell* b) {
  if (a == b) return 0;
  return cell_name(a).compare(cell_name(b));
}

// Rebuilds the nodes in `front` (outermost first) over a shared tail.
value rebuild(const std::vector<cell*>& front, value tail) {
  for (size_t i = front.size(); i-- > 0;) tail = app_make(value_of(front[i]), std::move(tail));
  return tail;
}

// The text of a leaf as leaf_text gives it, without a copy (the leaf
// outlives the walk that asks): an array's leaf reads as its tag alone; a
// long bracket or numeral text, whose length its header does not hold, is
// no name and reads as empty.
std::string_view leaf_view(const cell* c) {
  const unsigned char* t = leaf_bytes(c);
  unsigned tag = t[0];
  if (tag == tags::cray) return std::string_view(reinterpret_cast<const char*>(t), 1);
  if ((tag == tags::bracket || tag_is_digit(tag)) && cell_field(c) == 0) return {};
  return cell_name(c);
}

// The names of a binder: its text, or c for a bracketed [c].
std::string_view binder_name(const cell* binder) {
  std::string_view n = leaf_view(binder);
  return !n.empty() && n[0] == '[' ? n.substr(1, 1) : n;
}

// The names met by a walk, each kept once however often it is met (a long
// list names its constructor once per cell), and given as a set.
struct name_collector {
  std::unordered_set<std::string_view> seen;
  std::vector<std::string_view> names;

  void add(std::string_view n) {
    if (seen.insert(n).second) names.push_back(n);
  }
  // The set (a sorted list without repeats) of the names collected.
  value take() {
    std::sort(names.begin(), names.end());
    value s = name_set_empty();
    for (size_t i = names.size(); i-- > 0;)
      s = app_make(leaf_from_bytes(names[i].data(), static_cast<int64_t>(names[i].size())), std::move(s));
    return s;
  }
};

}  // namespace

value name_set_empty() { return leaf_from_cstr("()"); }

bool name_set_has(const value& set, const value& name) {
  for (cell* s = set.c; !cell_is_leaf(s); s = cell_right(s)) {
    int c = name_compare(cell_left(s), name.c);
    if (c == 0) return true;
    if (c > 0) return false;
  }
  return false;
}

uint64_t name_set_count(const value& set) {
  uint64_t n = 0;
  for (cell* s = set.c; !cell_is_leaf(s); s = cell_right(s)) ++n;
  return n;
}

value name_set_insert(value set, value name) {
  std::vector<cell*> front;
  cell* s = set.c;
  for (; !cell_is_leaf(s); s = cell_right(s)) {
    int c = name_compare(cell_left(s), name.c);
    if (c == 0) return set;
    if (c > 0) break;
    front.push_back(cell_left(s));
  }
  return rebuild(front, app_make(std::move(name), value_of(s)));
}

// Both binder analyses collect every binder of the term; each distinct
// cell is visited once.  A cell that one reference holds can be met only
// once, so only cells held more than once are remembered.
static value bound_names(value term, bool letters) {
  name_collector names;
  std::unordered_set<cell*> seen;
  std::vector<cell*> stack{term.c};
  while (!stack.empty()) {
    cell* t = stack.back();
    stack.pop_back();
    if (cell_is_leaf(t) || (cell_count(t) > 1 && !seen.insert(t).second)) continue;
    cell* l = cell_left(t);
    cell* r = cell_right(t);
    unsigned lt = leaf_tag(l);
    if (cell_is_leaf(l) && (lt == tags::lambda || lt == tags::brace) && cell_is_leaf(r)) {
      std::string_view n = cell_name(r);
      bool letter = n.size() == 1 && n[0] >= 'a' && n[0] <= 'z';
      if (letter == letters) names.add(n);
      continue;
    }
    stack.push_back(r);
    stack.push_back(l);
  }
  return names.take();
}

value name_set_bound(value term) { return bound_names(std::move(term), false); }
value name_set_bound_letters(value term) { return bound_names(std::move(term), true); }

// Free names: a walk down the term that keeps count of the names bound by
// the lambdas and brace forms around the current place.  The names are
// views of the term's own leaves, which the walk does not change.
value name_set_free(value term) {
  struct item {
    cell* t;                  // null for an item that ends a binding
    std::string_view unbind;  // the name whose binding it ends
  };
  // How many bindings of each name are open: one-byte names (nearly every
  // binder is a letter) by their byte, longer ones in a short list.
  int by_byte[256] = {};
  std::vector<std::pair<std::string_view, int>> longer;
  // Binders are letters or bracketed one-byte names: the list stays empty
  // unless a longer binder appears.
  auto count = [&](std::string_view n) -> int& {
    if (n.size() == 1) return by_byte[static_cast<unsigned char>(n[0])];
    for (auto& e : longer)
      if (e.first == n) return e.second;
    longer.push_back({n, 0});
    return longer.back().second;
  };
  auto is_bound = [&](std::string_view n) {
    if (n.size() == 1) return by_byte[static_cast<unsigned char>(n[0])] > 0;
    for (auto& e : longer)
      if (e.first == n) return e.second > 0;
    return false;
  };
  name_collector names;
  std::vector<item> stack{{term.c, {}}};
  while (!stack.empty()) {
    item it = stack.back();
    stack.pop_back();
    cell* t = it.t;
    if (!t) {
      --count(it.unbind);
      continue;
    }
    if (cell_is_leaf(t)) {
      std::string_view text = leaf_view(t);
      unsigned f = text.empty() ? 0 : static_cast<unsigned char>(text[0]);
      if (!text.empty() && name_is_plain(text) && f != tags::brace && f != tags::lambda && !is_bound(text))
        names.add(text);
      continue;
    }
    form fm = value_form(t);
    cell* binder = nullptr;
    if (fm == form::lambda) {
      binder = cell_right(cell_left(t));
    } else if (fm == form::brace) {
      binder = cell_right(cell_left(cell_left(t)));
      // The value part lies outside the binding: it is visited after the
      // binding has ended.
      stack.push_back({cell_right(cell_left(t)), {}});
    } else {
      stack.push_back({cell_right(t), {}});
      stack.push_back({cell_left(t), {}});
      continue;
    }
    std::string_view n = binder_name(binder);
    ++count(n);
    stack.push_back({nullptr, n});
    stack.push_back({cell_right(t), {}});
  }
  return names.take();
}
