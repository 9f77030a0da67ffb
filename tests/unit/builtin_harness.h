// Calling a built-in as the machine does: its registry row's handler on the
// saturated application of its name leaf to the arguments.  Also a compact
// desc notation for operand values and a text of result values, for tables
// of cases.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/values/cray.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/terms/registry.h"
#include "core/values/zits.h"

namespace harness {

inline value call(const char* name, value a, value b) {
  builtinmap_node* row = builtins_get().find(str_from_text(name));
  EXPECT_NE(row, nullptr) << name;
  value app = apply2(leaf_from_cstr(name), std::move(a), std::move(b));
  value out;
  row->val.fn(&out, &app);
  EXPECT_EQ(app.c, nullptr) << "the handler keeps the application";
  return out;
}

inline value leaf(const std::string& t) { return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size())); }

// A value from its desc: a kind letter and a text.
//   i05      the hint leaf of that numeral (-5)
//   o2.5     the numb of that double
//   r1.5     the real (strtod: inf, nan, -0 work)
//   aabc     the post of payload abc
//   uabc     the zits leaf [abc]
//   cX|Y     the array of the elements X, Y (specs); "_" an empty slot;
//            "c" alone the empty array
//   eK       the leaf K (void)
inline value make(const std::string& desc) {
  std::string t = desc.substr(1);
  switch (desc[0]) {
    case 'i': return leaf(t);
    case 'o': return real_to_numb(real_from_double(std::strtod(t.c_str(), nullptr)));
    case 'r': return real_from_double(std::strtod(t.c_str(), nullptr));
    case 'a': return post_make(str_from_bytes(t.data(), static_cast<int64_t>(t.size())));
    case 'u': return zits_make(str_from_bytes(t.data(), static_cast<int64_t>(t.size())));
    case 'c': {
      value c = cray_make_empty(0);
      size_t from = 1;
      while (from <= desc.size() && desc.size() > 1) {
        size_t bar = desc.find('|', from);
        std::string e = desc.substr(from, bar == std::string::npos ? std::string::npos : bar - from);
        c = cray_push_back(std::move(c), e == "_" ? leaf("U") : make(e));
        if (bar == std::string::npos) break;
        from = bar + 1;
      }
      return c;
    }
    default: return leaf(t);
  }
}

inline std::string number_text(double x) {
  if (x != x) return "nan";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", x);
  return buf;
}

// The desc of a value (the inverse of make for the kinds above); a numb
// shows the double it converts to, bracket data its flattened text, a
// void application "e()".
inline std::string show(const value& v) {
  kind k = value_kind(v.c);
  switch (k) {
    case kind::hint: return "i" + std::string(str_view(hint_text(v)));
    case kind::numb: return "o" + number_text(real_value(numb_to_real(v)));
    case kind::real: return "r" + number_text(real_value(v));
    case kind::post: return "a" + std::string(reinterpret_cast<const char*>(post_payload(v)), static_cast<size_t>(post_size(v)));
    case kind::zits: return "u" + std::string(str_view(zits_text(v)));
    case kind::cray: {
      std::string s = "c";
      for (int64_t i = 0; i < cray_count(v); ++i) {
        if (i) s += "|";
        cell* e = cray_slot(v.c, i);
        s += e ? show(value_of(e)) : "_";
      }
      return s;
    }
    default: return cell_is_leaf(v) ? "e" + std::string(str_view(leaf_text(v))) : "e()";
  }
}

// The prelude's combinators (K, J, Z, ...) must be defined for the kinds of
// void values and bit lists to be read.
class Builtins : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
};

}  // namespace harness
