#include "core/subst.h"

#include <vector>

#include "core/annotate.h"

namespace {
// Work items of the explicit-stack walk: visit a term, or rebuild one of
// the three shapes from the results of its visited parts.
enum class step : unsigned char { visit, build_app, build_lambda, build_brace, build_brace_keep };

struct item {
  step kind;
  cell* t;
};
}  // namespace

static value subst_deep(cell* t, const value& v, unsigned x, uint64_t bit);

namespace {

// Recursion is used for the first levels, where it is cheapest; deeper
// parts go to the explicit-stack walk so that the native stack stays small.
constexpr int recursion_limit = 200;

value subst_rec(cell* t, const value& v, unsigned x, uint64_t bit, int depth) {
  if (!(cell_mask(t) & bit)) return value_of(t);
  if (cell_is_leaf(t)) return v;
  if (depth >= recursion_limit) return subst_deep(t, v, x, bit);
  switch (cell_form(t)) {
    case 'u':
      return app_make(value_of(cell_left(t)), subst_rec(cell_right(t), v, x, bit, depth + 1));
    case 'i': {
      cell* inner = cell_left(cell_left(t));
      value b2 = subst_rec(cell_right(cell_left(t)), v, x, bit, depth + 1);
      value c2 = cell_tag(cell_right(inner)) == x ? value_of(cell_right(t)) : subst_rec(cell_right(t), v, x, bit, depth + 1);
      return app_make(app_make(value_of(inner), std::move(b2)), std::move(c2));
    }
    default: {
      value r = subst_rec(cell_right(t), v, x, bit, depth + 1);
      value l = subst_rec(cell_left(t), v, x, bit, depth + 1);
      return app_make(std::move(l), std::move(r));
    }
  }
}

}  // namespace

// The walk descends only into parts whose cached free-variable mask holds
// the variable, so untouched parts come back as the same cells.
value value_subst(value term, value v, unsigned x) {
  CHECK_B(x >= 'a' && x <= 'z');
  const uint64_t bit = uint64_t(1) << (x - 'a');
  cell_annotate(term.c);
  if (!(cell_mask(term.c) & bit)) return term;
  return subst_rec(term.c, v, x, bit, 0);
}

// The same walk with explicit stacks, for parts deep in a term.
static value subst_deep(cell* root, const value& v, unsigned x, uint64_t bit) {
  // The stacks are kept between calls so that a substitution does not
  // allocate them anew; a nested call would find them empty.
  static std::vector<item> spare_work;
  static std::vector<value> spare_done;
  std::vector<item> work;
  std::vector<value> done;
  work.swap(spare_work);
  done.swap(spare_done);
  work.clear();
  done.clear();
  work.push_back({step::visit, root});
  while (!work.empty()) {
    item it = work.back();
    work.pop_back();
    cell* t = it.t;
    switch (it.kind) {
      case step::visit: {
        if (!(cell_mask(t) & bit)) {
          done.push_back(value_of(t));
        } else if (cell_is_leaf(t)) {
          done.push_back(v);
        } else {
          char form = cell_form(t);
          if (form == 'u') {
            work.push_back({step::build_lambda, t});
            work.push_back({step::visit, cell_right(t)});
          } else if (form == 'i') {
            cell* binder = cell_right(cell_left(cell_left(t)));
            cell* b = cell_right(cell_left(t));
            if (cell_tag(binder) == x) {
              work.push_back({step::build_brace_keep, t});
            } else {
              work.push_back({step::build_brace, t});
              work.push_back({step::visit, cell_right(t)});
            }
            work.push_back({step::visit, b});
          } else {
            work.push_back({step::build_app, t});
            work.push_back({step::visit, cell_left(t)});
            work.push_back({step::visit, cell_right(t)});
          }
        }
        break;
      }
      case step::build_app: {
        value l = std::move(done.back());
        done.pop_back();
        value r = std::move(done.back());
        done.pop_back();
        done.push_back(app_make(std::move(l), std::move(r)));
        break;
      }
      case step::build_lambda: {
        value body = std::move(done.back());
        done.pop_back();
        done.push_back(app_make(value_of(cell_left(t)), std::move(body)));
        break;
      }
      case step::build_brace:
      case step::build_brace_keep: {
        value c2 = value_of(cell_right(t));
        if (it.kind == step::build_brace) {
          c2 = std::move(done.back());
          done.pop_back();
        }
        value b2 = std::move(done.back());
        done.pop_back();
        value inner = value_of(cell_left(cell_left(t)));
        done.push_back(app_make(app_make(std::move(inner), std::move(b2)), std::move(c2)));
        break;
      }
    }
  }
  value result = std::move(done.back());
  done.pop_back();
  if (work.capacity() <= 4096) work.swap(spare_work);
  if (done.capacity() <= 4096) done.swap(spare_done);
  return result;
}
