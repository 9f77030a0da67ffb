#include "core/machine/reduce.h"

#include <cstring>

#include "core/terms/annotate.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "core/machine/subst.h"

const value* final_definition(cell* h) {
  if (!leaf_has_name_cache(h)) return nullptr;
  head_entry e = look_up_head(h);
  if (!e.def) return nullptr;
  cell* d = e.def->val.c;
  if (!value_is_final(d) || leaf_tag(d) == tags::memo) return nullptr;
  return &e.def->val;
}

namespace {

value leaf_with_prefix(unsigned char prefix, const unsigned char* bytes, int64_t n) {
  cell* c = cell_leaf_alloc(n + 1, prefix);
  if (n) std::memcpy(leaf_bytes(c) + 1, bytes, static_cast<size_t>(n));
  return value_of(c);
}

value name_leaf_with_prefix(unsigned char prefix, cell* name_leaf) {
  return leaf_with_prefix(prefix, leaf_bytes(name_leaf), leaf_size(name_leaf));
}

reduct keep(value v) { return {std::move(v), false}; }
reduct drop(value v) { return {std::move(v), true}; }

reduct call_builtin(const builtin* row, value x, cell* const* raw, int n) {
  bool ends;
  value out = builtin_call(row, std::move(x), raw, n, &ends);
  return {std::move(out), ends};
}

reduct reduce_global(cell* h, cellmap_node* node, cell* const* args, int nargs) {
  cell* d = node->val.c;
  unsigned char letters[16];
  int nb = 0;
  while (value_form(d) == form::lambda) {
    CHECK_B(nb < 16);
    letters[nb++] = static_cast<unsigned char>(leaf_tag(cell_right(cell_left(d))));
    d = cell_right(d);
  }
  if (nb > 0) {
    CHECK_S(nargs <= nb);
    CHECK_B(nargs == nb);
    return keep(value_subst_many(value_of(d), args, letters, nargs));
  }
  strset& marked = marked_names_get();
  if (marked.root && marked.find(leaf_text(value_of(h)))) return keep(value_of(d));
  if (cell_is_leaf(d) && leaf_raw_bytes(d)[0] == tags::memo) return drop(name_leaf_with_prefix(tags::memo, h));
  if (value_is_final(d)) return keep(value_of(d));
  value body = value_of(d);
  node->val = leaf_of_tag(tags::memo);
  return keep(app_make(name_leaf_with_prefix(tags::memo, h), std::move(body)));
}

reduct reduce_memo_mark(cell* m, cell* const* args, int nargs) {
  CHECK_S(nargs >= 1);
  str name = str_from_bytes(leaf_bytes(m) + 1, leaf_size(m) - 1);
  cellmap_node* node = definitions_get().find(name);
  CHECK_B(node != nullptr);
  value v = value_of(args[0]);
  CHECK_B(value_is_final(v.c));
  if (value_form(v.c) == form::lambda) v = app_make(app_make(leaf_of_tag(tags::compose), leaf_of_tag(tags::identity)), std::move(v));
  node->val = v;
  CHECK_B(!marked_names_get().find(name));
  return keep(std::move(v));
}

reduct reduce_raised_error(cell* const* args, int nargs) {
  CHECK_S(nargs >= 1);
  str text = leaf_text(value_of(args[0]));
  return drop(leaf_with_prefix(tags::raised, str_bytes(text), str_len(text)));
}

}  // namespace

reduct eval_reduce(value x) {
  cell* c = x.c;
  CHECK_B(value_is_closed(c));
  CHECK_B(!cell_is_zits_mark(c) && cell_arity(c) == 0);
  // The arguments, first to last; x holds them for the whole reduction.
  cell* args[reduce_max_args];
  cell* h;
  int n = app_args(c, args, reduce_max_args, &h);
  CHECK_B(n >= 0);
  if (cell_is_zits_mark(h)) {
    CHECK_S(n >= 1);
    return keep(reduce_zits_head(value_of(h), value_of(args[0])));
  }
  unsigned tag = leaf_raw_bytes(h)[0];
  head_entry entry;
  if (tag_may_name_builtin(tag)) {
    entry = look_up_head(h);
    if (entry.row) return call_builtin(entry.row, std::move(x), args, n);
  }
  switch (tag) {
    case tags::cray:
      CHECK_S(n >= 1);
      return keep(reduce_array_head(value_of(h), value_of(args[0])));
    case tags::brace:
      if (cell_is_one_byte_leaf(h, tags::brace)) {
        CHECK_S(n >= 3);
        unsigned char letter = static_cast<unsigned char>(leaf_tag(args[0]));
        if (value_is_final(args[1])) return keep(value_subst(value_of(args[2]), value_of(args[1]), letter));
        return keep(app_make(apply2(leaf_of_tag(tags::lambda), value_of(args[0]), value_of(args[2])), value_of(args[1])));
      }
      break;
    case tags::lambda:
      if (cell_is_one_byte_leaf(h, tags::lambda)) {
        CHECK_S(n >= 3);
        return keep(value_subst(value_of(args[1]), value_of(args[2]), static_cast<unsigned char>(leaf_tag(args[0]))));
      }
      break;
    case tags::post:
      return keep(reduce_post_head(value_of(h)));
    case tags::real:
      CHECK_S(n >= 1);
      return keep(reduce_real_head(value_of(h), value_of(args[0])));
    case tags::memo:
      return reduce_memo_mark(h, args, n);
    case tags::raised:
      return reduce_raised_error(args, n);
    default:
      if (tag_is_digit(tag)) return keep(reduce_numeral_head(value_of(h)));
      break;
  }
  if (!entry.def) entry = look_up_head(h);
  if (!entry.def) return drop(name_leaf_with_prefix(tags::raised, h));
  return reduce_global(h, entry.def, args, n);
}
