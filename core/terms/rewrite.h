// The one bottom-up rewrite of a term, with explicit stacks, so that terms
// millions of cells deep are rewritten without native recursion.  The link
// passes, the cut of unfinished terms at the end of a run and the deep part
// of substitution are all this walk.
//
// `visit(t, tag)` decides what becomes of the cell t:
//   rewrite_done(v)             t's result is v, found at once;
//   rewrite_parts(l, r, lt, rt) t is an application whose function part
//                               (when l) and argument part (when r) are
//                               rewritten first, function part first; a part
//                               that is not rewritten stays as it is.  lt and
//                               rt are the tags its parts are visited with,
//                               so a rewrite can tell a part by where it
//                               stands (the root has tag 0).
// `build(t, l, r)` then makes t's result from the results of its parts.
#pragma once
#include <cstdint>
#include <utility>
#include <vector>

#include "core/terms/cell.h"
#include "support/pod_stack.h"

struct rewrite_step {
  value result;  // t's result when found at once
  bool left = true, right = true;
  uint8_t left_tag = 0, right_tag = 0;
};

inline rewrite_step rewrite_done(value v) { return {std::move(v), false, false, 0, 0}; }
inline rewrite_step rewrite_parts(bool left = true, bool right = true, uint8_t left_tag = 0, uint8_t right_tag = 0) {
  return {value(), left, right, left_tag, right_tag};
}

// The application of l to r, or t itself when both parts came back
// unchanged.
inline value rewrite_rebuild(cell* t, value l, value r) {
  if (l.c == cell_left(t) && r.c == cell_right(t)) return value_of(t);
  return app_make(std::move(l), std::move(r));
}

template <class Visit, class Build>
value rewrite_term(cell* root, Visit visit, Build build) {
  struct item {
    cell* t;
    uint8_t tag;
    bool expanded;
    bool left, right;
  };
  pod_stack<item> work;
  work.push_back({root, 0, false, false, false});
  std::vector<value> done;
  auto pop = [&done] {
    value v = std::move(done.back());
    done.pop_back();
    return v;
  };
  while (!work.empty()) {
    item it = work.back();
    if (it.expanded) {
      work.pop_back();
      value r = it.right ? pop() : value_of(cell_right(it.t));
      value l = it.left ? pop() : value_of(cell_left(it.t));
      done.push_back(build(it.t, std::move(l), std::move(r)));
      continue;
    }
    rewrite_step s = visit(it.t, it.tag);
    if (s.result.c) {
      work.pop_back();
      done.push_back(std::move(s.result));
      continue;
    }
    work.back() = {it.t, it.tag, true, s.left, s.right};
    if (s.right) work.push_back({cell_right(it.t), s.right_tag, false, false, false});
    if (s.left) work.push_back({cell_left(it.t), s.left_tag, false, false, false});
  }
  return pop();
}
