#include "core/machine/subst.h"

#include "core/terms/annotate.h"
#include "core/terms/rewrite.h"

// Every application that substitution makes is annotated at once: its parts
// are annotated already, so this costs one header computation and spares
// the machine a walk over the new path later.
static value built(value l, value r) { return app_make_annotated(std::move(l), std::move(r)); }

// Argument parts are followed in a loop (subst_spine below); function parts
// and the values of brace forms recurse, where that is cheapest, for this
// many levels, and parts nested deeper than that go to the explicit-stack
// rewrite, so that the native stack stays small.
constexpr int recursion_limit = 200;

// The tag of the function part (({ a) b) of a brace form: its binder a is
// kept, only b is rewritten.
constexpr uint8_t brace_head = 1;

// v for every free occurrence of the letter x (whose mask bit is `bit`),
// with the explicit-stack rewrite, for parts deep in a term.
static value subst_deep(cell* root, const value& v, unsigned x, uint64_t bit) {
  value_annotate(root);  // a root made by an earlier walk is not annotated yet
  auto visit = [&](cell* t, uint8_t tag) -> rewrite_step {
    if (!(cell_mask(t) & bit)) return rewrite_done(value_of(t));
    if (cell_is_leaf(t)) return rewrite_done(v);
    if (tag == brace_head) return rewrite_parts(false, true);
    switch (value_form(t)) {
      case form::lambda:
        return rewrite_parts(false, true);
      case form::brace:
        // A brace form binding x keeps its body.
        return rewrite_parts(true, leaf_tag(cell_right(cell_left(cell_left(t)))) != x, brace_head, 0);
      case form::other:
        break;
    }
    return rewrite_parts();
  };
  return rewrite_term(root, visit, [](cell*, value l, value r) { return built(std::move(l), std::move(r)); });
}

namespace {

struct subst_set {
  cell* by_letter[26];
  uint64_t mask;
};

// The active letters below a binder y: y's own occurrences there are bound.
uint64_t without_letter(uint64_t active, unsigned y) {
  return (y >= 'a' && y <= 'z') ? active & ~(uint64_t(1) << (y - 'a')) : active;
}

value subst_spine(cell* t, const subst_set& s, uint64_t active, int depth);

// A part of a term: itself when it holds none of the active letters, the
// value when it is one, and otherwise rewritten, past the recursion limit
// by the explicit-stack walk (once for each letter that it holds).
value subst_part(cell* t, const subst_set& s, uint64_t active, int depth) {
  uint64_t here = cell_mask(t) & active;
  if (!here) return value_of(t);
  if (cell_is_leaf(t)) return value_of(s.by_letter[leaf_tag(t) - 'a']);
  if (depth < recursion_limit) return subst_spine(t, s, active, depth + 1);
  value r = value_of(t);
  for (int i = 0; i < 26; ++i)
    if (here & (uint64_t(1) << i)) r = subst_deep(r.c, value_of(s.by_letter[i]), 'a' + i, uint64_t(1) << i);
  return r;
}

// t rewritten down its argument parts in a loop: each application on the
// way is made at once with its function part (recursing there), and its
// argument part left open; the open applications are chained through their
// argument slots and closed from the bottom up when the way ends.  So a
// term that nests deep in its argument parts (a list, a chain of lambdas
// or brace forms) costs neither native stack nor a walk stack, and its
// cells are made in the order in which a list is read and released.
value subst_spine(cell* t, const subst_set& s, uint64_t active, int depth) {
  cell* open = nullptr;
  value result;
  for (;;) {
    uint64_t here = cell_mask(t) & active;
    if (!here) {
      result = value_of(t);
      break;
    }
    if (cell_is_leaf(t)) {
      result = value_of(s.by_letter[leaf_tag(t) - 'a']);
      break;
    }
    value head;
    switch (value_form(t)) {
      case form::lambda:
        head = value_of(cell_left(t));
        active = without_letter(active, leaf_tag(cell_right(cell_left(t))));
        break;
      case form::brace: {
        cell* binder_app = cell_left(cell_left(t));
        head = built(value_of(binder_app), subst_part(cell_right(cell_left(t)), s, active, depth));
        active = without_letter(active, leaf_tag(cell_right(binder_app)));
        break;
      }
      case form::other:
        head = subst_part(cell_left(t), s, active, depth);
        break;
    }
    open = app_open(std::move(head), open);
    t = cell_right(t);
  }
  while (open) {
    cell* up = app_close(open, std::move(result));
    result = value(open);
    open = up;
  }
  return result;
}

}  // namespace

// The walk descends only into parts whose cached free-variable mask holds
// one of the variables, so untouched parts come back as the same cells.
value value_subst_many(value term, cell* const* vals, const unsigned char* letters, int n) {
  subst_set s;
  s.mask = 0;
  for (int i = 0; i < n; ++i) {
    CHECK_B(letters[i] >= 'a' && letters[i] <= 'z');
    s.by_letter[letters[i] - 'a'] = vals[i];
    s.mask |= uint64_t(1) << (letters[i] - 'a');
  }
  value_annotate(term.c);
  if (!(cell_mask(term.c) & s.mask)) return term;
  return subst_spine(term.c, s, s.mask, 0);
}

value value_subst(value term, value v, unsigned x) {
  unsigned char letter = static_cast<unsigned char>(x);
  return value_subst_many(std::move(term), &v.c, &letter, 1);
}
