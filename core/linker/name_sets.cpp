#include "core/linker/name_sets.h"

#include <map>
#include <memory>
#include <set>
#include <string>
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

value set_of_names(const std::set<std::string>& names) {
  value s = name_set_empty();
  for (auto it = names.rbegin(); it != names.rend(); ++it)
    s = app_make(leaf_from_bytes(it->data(), static_cast<int64_t>(it->size())), std::move(s));
  return s;
}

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
// cell is visited once.
static value bound_names(value term, bool letters) {
  std::set<std::string> names;
  std::set<cell*> seen;
  std::vector<cell*> stack{term.c};
  while (!stack.empty()) {
    cell* t = stack.back();
    stack.pop_back();
    if (cell_is_leaf(t) || !seen.insert(t).second) continue;
    cell* l = cell_left(t);
    cell* r = cell_right(t);
    unsigned lt = leaf_tag(l);
    if (cell_is_leaf(l) && (lt == tags::lambda || lt == tags::brace) && cell_is_leaf(r)) {
      std::string_view n = cell_name(r);
      bool letter = n.size() == 1 && n[0] >= 'a' && n[0] <= 'z';
      if (letter == letters) names.insert(std::string(n));
      continue;
    }
    stack.push_back(r);
    stack.push_back(l);
  }
  return set_of_names(names);
}

value name_set_bound(value term) { return bound_names(std::move(term), false); }
value name_set_bound_letters(value term) { return bound_names(std::move(term), true); }

// Free names: a walk down the term that keeps count of the names bound by
// the lambdas and brace forms around the current place.
value name_set_free(value term) {
  struct item {
    cell* t;
    const std::string* unbind;  // when set, this item ends a binding
  };
  std::set<std::string> names;
  std::map<std::string, int> bound;
  std::vector<item> stack{{term.c, nullptr}};
  std::vector<std::unique_ptr<std::string>> keep;
  auto bind = [&](cell* binder) -> const std::string* {
    str key = name_unbracket(leaf_text(value_of(binder)));
    keep.push_back(std::make_unique<std::string>(str_view(key)));
    ++bound[*keep.back()];
    return keep.back().get();
  };
  while (!stack.empty()) {
    item it = stack.back();
    stack.pop_back();
    if (it.unbind) {
      --bound[*it.unbind];
      continue;
    }
    cell* t = it.t;
    if (cell_is_leaf(t)) {
      str text = leaf_text(value_of(t));
      unsigned f = str_first(text);
      if (str_len(text) > 0 && name_is_plain(text) && f != tags::brace && f != tags::lambda) {
        std::string n(str_view(text));
        auto b = bound.find(n);
        if (b == bound.end() || b->second == 0) names.insert(n);
      }
      continue;
    }
    form fm = value_form(t);
    if (fm == form::lambda) {
      const std::string* n = bind(cell_right(cell_left(t)));
      stack.push_back({nullptr, n});
      stack.push_back({cell_right(t), nullptr});
    } else if (fm == form::brace) {
      cell* inner = cell_left(cell_left(t));
      // The value part lies outside the binding: it is visited after the
      // binding has ended.
      stack.push_back({cell_right(cell_left(t)), nullptr});
      const std::string* n = bind(cell_right(inner));
      stack.push_back({nullptr, n});
      stack.push_back({cell_right(t), nullptr});
    } else {
      stack.push_back({cell_right(t), nullptr});
      stack.push_back({cell_left(t), nullptr});
    }
  }
  return set_of_names(names);
}
