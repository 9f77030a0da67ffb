#include "core/machine/compile_parts.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "core/terms/names.h"

namespace {

// A term of fewer cells than this is compiled in place past the bounds: it
// adds a value or two, and no depth worth a call.
constexpr int part_min_cells = 12;

}  // namespace

bool cells_at_least(const cell* t, int n) {
  std::vector<const cell*> todo{t};
  while (!todo.empty()) {
    const cell* c = todo.back();
    todo.pop_back();
    if (--n <= 0) return true;
    if (cell_is_leaf(c) || cell_is_zits_mark(c)) continue;
    todo.push_back(cell_right(c));
    todo.push_back(cell_left(c));
  }
  return false;
}

namespace {

size_t slot_of(const cell* c, size_t mask) {
  auto a = reinterpret_cast<uintptr_t>(c);
  return static_cast<size_t>((a >> 4) * 0x9e3779b97f4a7c15ull >> 20) & mask;
}

// Adds c; false when it was there.
bool add(body_facts& f, const cell* c) {
  if (2 * (f.count + 1) > f.slots.size()) {
    std::vector<const cell*> old(std::max<size_t>(64, 2 * f.slots.size()), nullptr);
    old.swap(f.slots);
    f.count = 0;
    for (const cell* x : old)
      if (x) add(f, x);
  }
  size_t mask = f.slots.size() - 1;
  for (size_t i = slot_of(c, mask);; i = (i + 1) & mask) {
    if (f.slots[i] == c) return false;
    if (!f.slots[i]) {
      f.slots[i] = c;
      ++f.count;
      return true;
    }
  }
}

// A part's term, which every call of it shares: branches that reach one
// term past the bounds call one function for it.
struct part_entry {
  vm_code* code = nullptr;                      // once compiled
  std::vector<std::pair<vm_code*, int>> slots;  // where it goes meanwhile
};

struct parts_state {
  std::vector<compile_part> queue;
  std::unordered_map<const cell*, part_entry> terms;
  bool draining = false;
};

// Allocated once and never destroyed: the reset of the tables at exit
// still empties it.
parts_state& state() {
  static parts_state* s = new parts_state();
  return *s;
}

}  // namespace

bool body_facts::has(const cell* c) const {
  if (slots.empty()) return false;
  size_t mask = slots.size() - 1;
  for (size_t i = slot_of(c, mask);; i = (i + 1) & mask) {
    if (slots[i] == c) return true;
    if (!slots[i]) return false;
  }
}

std::shared_ptr<const body_facts> body_facts_of(const cell* body) {
  auto f = std::make_shared<body_facts>();
  std::vector<const cell*> todo{body};
  while (!todo.empty()) {
    const cell* c = todo.back();
    todo.pop_back();
    if (!add(*f, c)) continue;
    if (cell_is_leaf(c)) {
      unsigned char l;
      if (leaf_letter(c, &l)) f->letters |= uint64_t(1) << (l - 'a');
      continue;
    }
    if (cell_is_zits_mark(c)) continue;
    todo.push_back(cell_right(c));
    todo.push_back(cell_left(c));
  }
  return f;
}

bool parts_split_here(int depth, int values, const cell* e) {
  if (depth < parts_depth && values < parts_values) return false;
  return !cell_is_leaf(e) && !cell_is_zits_mark(e) && cells_at_least(e, part_min_cells);
}

void parts_queue(compile_part part) {
  parts_state& s = state();
  part_entry& e = s.terms[part.term.c];
  if (e.code) {
    part.owner->functions[static_cast<size_t>(part.index)] = e.code;
    return;
  }
  bool first = e.slots.empty();
  e.slots.push_back({part.owner, part.index});
  if (first) s.queue.push_back(std::move(part));
}

void parts_drain(vm_code* (*compile_one)(const compile_part& part)) {
  parts_state& s = state();
  if (s.draining) return;
  s.draining = true;
  while (!s.queue.empty()) {
    compile_part p = std::move(s.queue.back());
    s.queue.pop_back();
    vm_code* code = compile_one(p);
    part_entry& e = s.terms[p.term.c];
    e.code = code;
    for (auto [owner, index] : e.slots) owner->functions[static_cast<size_t>(index)] = code;
    e.slots.clear();
  }
  // The terms are the body's, which the next compiling may have freed.
  s.terms.clear();
  s.draining = false;
}

void parts_forget() {
  state().queue.clear();
  state().terms.clear();
}
