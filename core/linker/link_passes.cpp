#include "core/linker/link_passes.h"

#include <utility>
#include <vector>

#include "core/terms/annotate.h"
#include "core/numbers/hint.h"
#include "core/linker/name_sets.h"
#include "core/terms/names.h"
#include "core/terms/rewrite.h"
#include "core/terms/shapes.h"
#include "core/values/printer.h"

namespace {

str cell_text(cell* c) { return leaf_text(value_of(c)); }

bool is_definable_leaf(cell* c) { return cell_is_leaf(c) && name_is_definable(cell_text(c)); }

// The binder of a lambda ((\ n) body) or a brace form ((({ a) v) c).
cell* lambda_binder(cell* t) { return cell_right(cell_left(t)); }
cell* brace_binder(cell* t) { return cell_right(cell_left(cell_left(t))); }

// Leaves come back as they are; applications are taken apart.
rewrite_step keep_leaves(cell* t, uint8_t) { return cell_is_leaf(t) ? rewrite_done(value_of(t)) : rewrite_parts(); }

value brace(value a, value v, value c) { return apply3(leaf_of_tag(tags::brace), std::move(a), std::move(v), std::move(c)); }

// p q{v}c as q{v}(p{q K}(q{q H}c)) when t is a brace form whose binder is
// a pair of two definable leaves; otherwise t unchanged.
value split_pair(value t) {
  if (value_form(t.c) != form::brace) return t;
  cell* a = brace_binder(t.c);
  if (cell_is_leaf(a)) return t;
  cell* p = cell_left(a);
  cell* q = cell_right(a);
  if (!is_definable_leaf(p) || !is_definable_leaf(q)) return t;
  value v = value_of(cell_right(cell_left(t.c)));
  value c = value_of(cell_right(t.c));
  value q_use = leaf_from_str(name_unbracket(cell_text(q)));
  value second = brace(value_of(q), app_make(q_use, leaf_of_tag(tags::no)), std::move(c));
  value first = brace(value_of(p), app_make(q_use, leaf_of_tag(tags::yes)), std::move(second));
  return brace(value_of(q), std::move(v), std::move(first));
}

}  // namespace

value build_split_pairs(value term) {
  return rewrite_term(term.c, keep_leaves, [](cell* t, value l, value r) {
    return split_pair(rewrite_rebuild(t, std::move(l), std::move(r)));
  });
}

value build_find_funky(value term) {
  std::vector<cell*> work{term.c};
  while (!work.empty()) {
    cell* t = work.back();
    work.pop_back();
    if (cell_is_leaf(t)) continue;
    switch (value_form(t)) {
      case form::lambda:
        if (!is_definable_leaf(lambda_binder(t))) return value_of(t);
        work.push_back(cell_right(t));
        break;
      case form::brace:
        if (!is_definable_leaf(brace_binder(t))) return value_of(t);
        work.push_back(cell_right(t));
        work.push_back(cell_right(cell_left(t)));
        break;
      case form::other:
        work.push_back(cell_right(t));
        work.push_back(cell_left(t));
    }
  }
  return leaf_eight();
}

value build_rename_local(value term, str name, unsigned char letter) {
  name_expect_plain(name);
  if (letter < 'a' || letter > 'z') assert_fail("b", 10046);
  const char letter_text[2] = {static_cast<char>(letter), 0};
  auto visit = [&](cell* t, uint8_t) -> rewrite_step {
    if (cell_is_leaf(t)) return rewrite_done(str_eq(cell_text(t), name) ? leaf_from_cstr(letter_text) : value_of(t));
    // A binder (\ n) or ({ a): the bound name is compared unbracketed and
    // the binder rebuilt in its bracketed form.
    cell* head = cell_left(t);
    cell* n = cell_right(t);
    if (!(cell_is_one_byte_leaf(head, tags::lambda) || cell_is_one_byte_leaf(head, tags::brace)) || !cell_is_leaf(n)) return rewrite_parts();
    str bound = name_unbracket(cell_text(n));
    if (!str_eq(bound, name)) return rewrite_done(value_of(t));
    return rewrite_done(app_make(value_of(head), leaf_from_str(name_bracket(str_of_char(letter)))));
  };
  return rewrite_term(term.c, visit, rewrite_rebuild);
}

namespace {

// The first leaf of a term, function part first, that names an undefined
// global; null when there is none.
const cell* first_undefined_name(const cell* root) {
  std::vector<const cell*> work{root};
  while (!work.empty()) {
    const cell* t = work.back();
    work.pop_back();
    if (cell_is_leaf(t)) {
      if (cell_is_undefined_name(t)) return t;
      continue;
    }
    work.push_back(cell_right(t));
    work.push_back(cell_left(t));
  }
  return nullptr;
}

// Whether a term has no free one-letter variable, found from its names
// alone: the annotator cannot be asked while a name is undefined.
bool closed_by_names(const value& term) {
  value names = name_set_free(term);
  for (cell* s = names.c; !cell_is_leaf(s); s = cell_right(s))
    if (name_is_variable(leaf_text(value_of(cell_left(s))))) return false;
  return true;
}

}  // namespace

value build_quote(str name, value term, evaluator evaluate, str* undefined) {
  auto post = [&](cell* t, value l, value r) -> value {
    cell* q = cell_left(t);
    if (!leaf_has_tag(q, tags::backquote)) return rewrite_rebuild(t, std::move(l), std::move(r));
    if (undefined && str_len(*undefined) > 0) return rewrite_rebuild(t, std::move(l), std::move(r));
    bool closed;
    if (const cell* u = undefined ? first_undefined_name(r.c) : nullptr) {
      closed = closed_by_names(r);
      if (closed) {
        *undefined = leaf_text(value_of(const_cast<cell*>(u)));
        return rewrite_rebuild(t, std::move(l), std::move(r));
      }
    } else {
      closed = value_is_closed(r.c);
    }
    if (closed && !(leaf_has_tag(r.c, tags::unset))) return evaluate(std::move(r));
    str shown = str_cat(str_cat(str_from_text("["), value_show(value_of(cell_right(t)))), str_from_text("]"));
    value head = apply3(leaf_of_tag(tags::unset), hint_from_i64(static_cast<int64_t>(cell_field(q))),
                        leaf_from_str(str_cat(str_cat(str_from_text("["), name), str_from_text("]"))),
                        leaf_from_str(std::move(shown)));
    return app_make(std::move(head), std::move(r));
  };
  return rewrite_term(term.c, keep_leaves, post);
}

static value keep_parameters(int64_t count, value body) {
  if (cell_lambda_count(body.c) <= count) return body;
  std::vector<value> binders;
  cell* d = body.c;
  for (int i = 0; i < count; ++i, d = cell_right(d)) binders.push_back(value_of(cell_left(d)));
  value out = app_make(app_make(leaf_of_tag(tags::compose), leaf_of_tag(tags::identity)), value_of(d));
  while (!binders.empty()) {
    out = app_make(std::move(binders.back()), std::move(out));
    binders.pop_back();
  }
  return out;
}

value build_quote_body(str name, value body, evaluator evaluate, str* undefined) {
  int64_t count = cell_lambda_count(body.c);
  return keep_parameters(count, build_quote(std::move(name), std::move(body), evaluate, undefined));
}
