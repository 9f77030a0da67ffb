// One operand, one way per value kind: the built-ins that treat every kind
// their own way (conversions, element access, bit lists) state that as a
// table of cases instead of a switch each.
#pragma once
#include <utility>

#include "builtins/frame.h"
#include "core/terms/kinds.h"

// One entry per kind, in the order of the enum (designated initializers
// must keep it); a kind without an entry answers the failure leaf Z.
template <class... A>
struct kind_cases {
  using handler = value (*)(A...);
  handler real = nullptr;
  handler post = nullptr;
  handler cray = nullptr;
  handler zits = nullptr;
  handler numb = nullptr;
  handler hint = nullptr;
  handler void_ = nullptr;
};

template <class... A>
constexpr typename kind_cases<A...>::handler kind_case_of(const kind_cases<A...>& cases, kind k) {
  switch (k) {
    case kind::real: return cases.real;
    case kind::post: return cases.post;
    case kind::cray: return cases.cray;
    case kind::zits: return cases.zits;
    case kind::numb: return cases.numb;
    case kind::hint: return cases.hint;
    case kind::void_: return cases.void_;
  }
  return nullptr;
}

// The case of kind k applied to the arguments, or Z when k has none.  A
// call through the table is not inlined: a built-in on the machine's hot
// path (cork) keeps a switch of its own.
template <class... A, class... P>
inline value by_kind(kind k, const kind_cases<A...>& cases, P&&... args) {
  typename kind_cases<A...>::handler f = kind_case_of(cases, k);
  return f ? f(std::forward<P>(args)...) : leaf_z();
}
