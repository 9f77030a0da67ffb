// Test helpers for built-in handlers: values of every kind, and a call of a
// handler through the registry on an application built the way the machine
// builds it (the application and an argument list each hold one reference
// to every argument, so an argument that the test does not keep is
// unshared in the handler).
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <functional>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "core/terms/builtin_map.h"
#include "core/numbers/hint.h"
#include "core/values/cray.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/intern.h"
#include "core/terms/kinds.h"
#include "core/reader/program_load.h"
#include "core/values/post.h"
#include "core/values/printer.h"
#include "core/numbers/real.h"
#include "core/terms/registry.h"
#include "tests/unit/term_text.h"

namespace bt {

// A row of a table of one-argument calls: the built-in, what its argument
// is, the argument, and the result expected as `show` gives it.
struct one_arg_row {
  const char* builtin;
  const char* what;
  std::function<value()> arg;
  std::string want;
};

inline value leaf(const std::string& t) { return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())); }
inline value post(const std::string& bytes) { return post_from_bytes(bytes.data(), static_cast<int64_t>(bytes.size())); }
inline value real(double x) { return real_from_double(x); }
inline value num(const std::string& numeral) { return leaf(numeral); }
inline value num(int64_t n) { return leaf(std::to_string(n < 0 ? -n : n).insert(0, n < 0 ? "0" : "")); }
// A raw address as the integer a program passes.
inline value address(const void* p) { return num(static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))); }
// A term read as program text: "[a]" bracket data, "V(X J)K" and so on.
inline value term(const std::string& text) { return term_of(text); }
inline value array(std::vector<value> elements) {
  value a = cray_make_empty(static_cast<int64_t>(elements.size()));
  for (size_t i = 0; i < elements.size(); ++i) cray_set(a, static_cast<int64_t>(i), std::move(elements[i]));
  return a;
}
// ((J b0) ((J b1) ... end)) for bits written as a text of K and H (any
// byte stands for a leaf of that byte).
inline value bit_list(const std::string& bits, value end) {
  value acc = std::move(end);
  for (size_t i = bits.size(); i-- > 0;) acc = apply2(leaf("J"), leaf(std::string(1, bits[i])), std::move(acc));
  return acc;
}
inline value bit_list(const std::string& bits) { return bit_list(bits, leaf("K")); }

// The payload of a byte string.
inline std::string payload(const value& p) {
  return std::string(reinterpret_cast<const char*>(post_payload(p)), static_cast<size_t>(post_size(p)));
}
inline double real_of(const value& r) { return real_value(r); }
// An integer result as a signed 64-bit integer; any other result fails.
inline int64_t integer(const value& v) {
  EXPECT_EQ(value_kind(v.c), kind::hint) << term_text(v);
  return value_kind(v.c) == kind::hint ? hint_to_i64(v) : INT64_MIN;
}
// A compact text of a result: leaves as their text (a byte string as its
// payload in cape[...] form, a real as real[...]), applications as "(f x)".
// A real as "r" and its shortest %g text that reads back exactly.
inline std::string show(const value& v) {
  if (cell_is_leaf(v) && leaf_tag(v) == ' ') {
    char buf[40];
    std::snprintf(buf, sizeof buf, "r%.17g", real_value(v));
    return buf;
  }
  if (cell_is_leaf(v) && (post_is(v) || cray_is(v))) return std::string(str_view(value_show(v)));
  return term_text(v);
}

// The elements of a list ((J e0) ((J e1) ... end)) as the texts of their
// leaves, and its end.
inline std::string list_bits(const value& v) {
  std::string out;
  cell* c = v.c;
  while (!cell_is_leaf(c)) {
    out += term_text(value_of(cell_right(cell_left(c))));
    c = cell_right(c);
  }
  return out + "." + term_text(value_of(c));
}

// Calls the built-in whose name leaf is `head` on the arguments, which it
// takes over.
template <class... A>
value call_head(value head, A... args) {
  str name = leaf_text(head);
  builtinmap_node* n = builtins_get().find(name);
  EXPECT_NE(n, nullptr) << str_view(name);
  std::vector<value> arglist;
  (arglist.push_back(std::move(args)), ...);
  value app = std::move(head);
  for (const value& a : arglist) app = app_make(std::move(app), a);
  value out;
  n->val.fn(&out, &app);
  EXPECT_EQ(app.c, nullptr) << str_view(name) << " keeps the application";
  return out;
}

template <class... A>
value call(const char* name, A... args) {
  return call_head(leaf_from_cstr(name), std::move(args)...);
}

// The prelude and the built-in placeholders, so that arguments annotate.
class BuiltinTest : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
  // Interned values (tern, type) are released after each test: an array kept
  // in the intern set at exit holds its elements in unaligned slots, which a
  // leak checker does not see as references.
  void TearDown() override { intern_clear(); }
};

}  // namespace bt
