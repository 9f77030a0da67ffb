#include "core/machine/reduce.h"

#include <cstring>

#include "core/terms/annotate.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "core/machine/subst.h"

// The argument list holds one reference to each argument for the length of
// the call, so that an argument nothing else holds shows three references
// inside the handler: the application's, the list's and the handler's own.
value builtin_invoke(const builtin* row, value app, cell* const* args, int n) {
  for (int i = 0; i < n; ++i) cell_retain(args[i]);
  value out;
  row->fn(&out, &app);
  for (int i = 0; i < n; ++i) cell_release(args[i]);
  CHECK_B(out.c != nullptr);
  return out;
}

bool value_ends_run(const cell* r) {
  if (cell_is_leaf(r) || !cell_is_leaf(cell_left(r))) return false;
  unsigned t = leaf_bytes(cell_left(r))[0];
  return t == ')' || t == ']';
}

namespace {
bool maybe_builtin_name(unsigned t) { return t == '_' || (t >= 'a' && t <= 'z'); }
}  // namespace

head_entry look_up_head(cell* h) {
  head_entry e;
  leaf_cache none{nullptr, 0};  // leaves without a name cache (bracket texts) look up every time
  leaf_cache* lc = leaf_has_name_cache(h) ? cell_leaf_cache(h) : &none;
  uint64_t gen = definitions_generation();
  uint64_t cached = leaf_cache_gen(lc);
  if (cached == gen + 1) {
    e.row = static_cast<const builtin*>(lc->entry);
    return e;
  }
  if (cached == gen) {
    e.def = static_cast<cellmap_node*>(const_cast<void*>(lc->entry));
    return e;
  }
  // Fresh leaves of one-byte names (the truth values that every comparison
  // makes, I, Z) come with empty caches; no built-in has such a name.
  unsigned b = leaf_raw_bytes(h)[0];
  if (b != 0 && leaf_raw_bytes(h)[1] == 0) {
    if ((e.def = definitions_byte_node(static_cast<unsigned char>(b)))) leaf_cache_store(lc, e.def, gen);
    return e;
  }
  str text = leaf_text(value_of(h));
  if (maybe_builtin_name(b)) {
    if (builtinmap_node* n = builtins_get().find(text)) {
      leaf_cache_store(lc, &n->val, gen + 1);
      e.row = &n->val;
      return e;
    }
  }
  if (cellmap_node* n = definitions_get().find(text)) {
    leaf_cache_store(lc, n, gen);
    e.def = n;
  }
  return e;
}

const value* final_definition(cell* h) {
  if (!leaf_has_name_cache(h)) return nullptr;
  head_entry e = look_up_head(h);
  if (!e.def) return nullptr;
  cell* d = e.def->val.c;
  if (!value_is_final(d) || leaf_tag(d) == ')') return nullptr;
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
  value out = builtin_invoke(row, std::move(x), raw, n);
  bool ends = value_ends_run(out.c);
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
  if (cell_is_leaf(d) && leaf_raw_bytes(d)[0] == ')') return drop(name_leaf_with_prefix(')', h));
  if (value_is_final(d)) return keep(value_of(d));
  value body = value_of(d);
  node->val = leaf_from_cstr(")");
  return keep(app_make(name_leaf_with_prefix(')', h), std::move(body)));
}

reduct reduce_memo_mark(cell* m, cell* const* args, int nargs) {
  CHECK_S(nargs >= 1);
  str name = str_from_bytes(leaf_bytes(m) + 1, leaf_size(m) - 1);
  cellmap_node* node = definitions_get().find(name);
  CHECK_B(node != nullptr);
  value v = value_of(args[0]);
  CHECK_B(value_is_final(v.c));
  if (value_form(v.c) == form::lambda) v = app_make(app_make(leaf_from_cstr("B"), leaf_from_cstr("I")), std::move(v));
  node->val = v;
  CHECK_B(!marked_names_get().find(name));
  return keep(std::move(v));
}

reduct reduce_raised_error(cell* const* args, int nargs) {
  CHECK_S(nargs >= 1);
  str text = leaf_text(value_of(args[0]));
  return drop(leaf_with_prefix(']', str_bytes(text), str_len(text)));
}

}  // namespace

reduct eval_reduce(value x) {
  cell* c = x.c;
  CHECK_B(value_is_closed(c));
  CHECK_B(!cell_is_zits_mark(c) && cell_arity(c) == 0);
  // The arguments, first to last; x holds them for the whole reduction.
  cell* args[reduce_max_args];
  int n = 0;
  cell* h = c;
  while (!cell_is_leaf(h) && !cell_is_zits_mark(h)) {
    ++n;
    h = cell_left(h);
  }
  CHECK_B(n <= reduce_max_args);
  cell* t = c;
  for (int i = n - 1; i >= 0; --i) {
    args[i] = cell_right(t);
    t = cell_left(t);
  }
  if (cell_is_zits_mark(h)) {
    CHECK_S(n >= 1);
    return keep(reduce_zits_head(value_of(h), value_of(args[0])));
  }
  unsigned tag = leaf_raw_bytes(h)[0];
  head_entry entry;
  if (maybe_builtin_name(tag)) {
    entry = look_up_head(h);
    if (entry.row) return call_builtin(entry.row, std::move(x), args, n);
  }
  switch (tag) {
    case '\n':
      CHECK_S(n >= 1);
      return keep(reduce_array_head(value_of(h), value_of(args[0])));
    case '{':
      if (cell_is_one_byte_leaf(h, '{')) {
        CHECK_S(n >= 3);
        unsigned char letter = static_cast<unsigned char>(leaf_tag(args[0]));
        if (value_is_final(args[1])) return keep(value_subst(value_of(args[2]), value_of(args[1]), letter));
        return keep(app_make(apply2(leaf_from_cstr("\\"), value_of(args[0]), value_of(args[2])), value_of(args[1])));
      }
      break;
    case '\\':
      if (cell_is_one_byte_leaf(h, '\\')) {
        CHECK_S(n >= 3);
        return keep(value_subst(value_of(args[1]), value_of(args[2]), static_cast<unsigned char>(leaf_tag(args[0]))));
      }
      break;
    case '(':
      return keep(reduce_post_head(value_of(h)));
    case ' ':
      CHECK_S(n >= 1);
      return keep(reduce_real_head(value_of(h), value_of(args[0])));
    case ')':
      return reduce_memo_mark(h, args, n);
    case ']':
      return reduce_raised_error(args, n);
    default:
      if (tag >= '0' && tag <= '9') return keep(reduce_numeral_head(value_of(h)));
      break;
  }
  if (!entry.def) entry = look_up_head(h);
  if (!entry.def) return drop(name_leaf_with_prefix(']', h));
  return reduce_global(h, entry.def, args, n);
}
