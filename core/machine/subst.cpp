#include "core/machine/subst.h"

#include "core/terms/annotate.h"
#include "core/terms/rewrite.h"

// Every application that substitution makes is annotated at once: its parts
// are annotated already, so this costs one header computation and spares
// the machine a walk over the new path later.
static value built(value l, value r) { return app_make_annotated(std::move(l), std::move(r)); }

// Recursion is used for the first levels of a term, where it is cheapest;
// deeper parts go to the explicit-stack rewrite so that the native stack
// stays small.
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

value subst_many_rec(cell* t, const subst_set& s, uint64_t active, int depth) {
  uint64_t here = cell_mask(t) & active;
  if (!here) return value_of(t);
  if (cell_is_leaf(t)) return value_of(s.by_letter[leaf_tag(t) - 'a']);
  if (depth >= recursion_limit) {
    // Deep parts: one walk per letter that is still active.
    value r = value_of(t);
    for (int i = 0; i < 26; ++i)
      if (here & (uint64_t(1) << i)) r = subst_deep(r.c, value_of(s.by_letter[i]), 'a' + i, uint64_t(1) << i);
    return r;
  }
  switch (value_form(t)) {
    case form::lambda: {
      unsigned y = leaf_tag(cell_right(cell_left(t)));
      uint64_t inner = (y >= 'a' && y <= 'z') ? active & ~(uint64_t(1) << (y - 'a')) : active;
      return built(value_of(cell_left(t)), subst_many_rec(cell_right(t), s, inner, depth + 1));
    }
    case form::brace: {
      cell* binder_app = cell_left(cell_left(t));
      unsigned a = leaf_tag(cell_right(binder_app));
      uint64_t inner = (a >= 'a' && a <= 'z') ? active & ~(uint64_t(1) << (a - 'a')) : active;
      value b2 = subst_many_rec(cell_right(cell_left(t)), s, active, depth + 1);
      value c2 = subst_many_rec(cell_right(t), s, inner, depth + 1);
      return built(built(value_of(binder_app), std::move(b2)), std::move(c2));
    }
    case form::other:
      break;
  }
  value r = subst_many_rec(cell_right(t), s, active, depth + 1);
  value l = subst_many_rec(cell_left(t), s, active, depth + 1);
  return built(std::move(l), std::move(r));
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
  return subst_many_rec(term.c, s, s.mask, 0);
}

value value_subst(value term, value v, unsigned x) {
  unsigned char letter = static_cast<unsigned char>(x);
  return value_subst_many(std::move(term), &v.c, &letter, 1);
}
