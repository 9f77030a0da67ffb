// Every inspection, conversion, splitting, element and bit-list built-in on
// every combination of a set of odd values: each call gives a value, and
// every bracket data it gives is balanced.
#include <string>
#include <vector>

#include "builtins/language/operands.h"
#include "core/terms/annotate.h"
#include "core/values/zits.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class Shapes : public BuiltinTest {};

std::vector<value> odd_values() {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  std::vector<value> v;
  for (const char* p : {"", "a", "\n[]", "]["}) v.push_back(post(p));
  v.push_back(post(all));
  for (double d : {0.0, -0.0, 1.5, -1e300}) v.push_back(real(d));
  v.push_back(real(__builtin_nan("")));
  v.push_back(real(__builtin_inf()));
  for (const char* n : {"0", "5", "05", "18446744073709551617", "00", "000", "002", "0abc", "00x", "7]"})
    v.push_back(num(n));
  v.push_back(bit_list("KKH"));
  v.push_back(bit_list("HK", num(5)));
  v.push_back(bit_list("KX"));
  v.push_back(bit_list("HH", leaf("I")));
  v.push_back(bit_list("K", num("0abc")));
  v.push_back(apply2(leaf("J"), apply1(leaf("J"), leaf("K")), leaf("K")));
  v.push_back(apply2(leaf("J"), leaf("K"), term("[a]")));
  v.push_back(cray_make_empty(0));
  v.push_back(cray_make_empty(2));
  v.push_back(array({num(1), term("[a]"), array({num(2)})}));
  v.push_back(call("cray"));
  for (const char* z : {"[]", "[a]", "[a[b]c]", "[[q]]", "[[]]"}) v.push_back(term(z));
  v.push_back(app_make(term("[]"), term("[a]")));
  v.push_back(app_make(app_make(term("[ab]"), term("[[c]]")), term("[d]")));
  v.push_back(apply2(leaf("V"), apply1(leaf("X"), leaf("J")), leaf("K")));
  v.push_back(apply2(leaf("V"), apply1(leaf("X"), leaf("J")), apply2(leaf("J"), leaf("K"), leaf("I"))));
  v.push_back(apply2(leaf("V"), apply1(leaf("X"), leaf("J")), apply1(leaf("J"), leaf("K"))));
  v.push_back(apply2(leaf("V"), apply1(leaf("X"), leaf("K")), leaf("K")));
  v.push_back(real_to_word(real(2.0)));
  for (const char* l : {"K", "H", "I", "U", "Z", "todo", "plus"}) v.push_back(leaf(l));
  v.push_back(term("V(X J)"));
  return v;
}

// Bracket data in a result must be well formed: a bracket leaf balances.
void expect_sound(const value& r, const std::string& what) {
  ASSERT_NE(r.c, nullptr) << what;
  if (!cell_is_leaf(r.c) || !value_is_zits(r.c)) return;
  str t = leaf_text(r);
  EXPECT_TRUE(zits_text_balances(str_bytes(t), str_len(t))) << what;
  EXPECT_EQ(str_bytes(t)[0], '[') << what;
}

TEST_F(Shapes, EveryBuiltinTakesEveryShape) {
  std::vector<value> vals = odd_values();
  const char* one[] = {"type", "rank", "tern", "lisp", "init", "real", "zits", "cape",
                       "buck", "wave", "left", "rght", "leaf", "lots", "lits"};
  for (const char* b : one)
    for (size_t i = 0; i < vals.size(); ++i) expect_sound(call(b, vals[i]), std::string(b) + " " + std::to_string(i));
  std::vector<value> positions = {num(0), num(1), num(2), num("01"), num("064"), num("18446744073709551617"),
                                  leaf("K"), bit_list("KX"), num("0abc"), real(1.0)};
  for (size_t i = 0; i < vals.size(); ++i) {
    for (size_t j = 0; j < vals.size(); ++j) {
      std::string what = std::to_string(i) + " " + std::to_string(j);
      expect_sound(call("raws", vals[i], vals[j]), "raws " + what);
      expect_sound(call("look", vals[i], vals[j]), "look " + what);
      expect_sound(call("todo", vals[i], vals[j], vals[j]), "todo " + what);
      for (size_t k = 0; k < positions.size(); ++k) {
        std::string at = what + " " + std::to_string(k);
        expect_sound(call("cork", vals[i], positions[k], vals[j]), "cork " + at);
        expect_sound(call("cork", vals[i], vals[j], positions[k]), "cork by value " + at);
        expect_sound(call("trim", vals[i], positions[k], vals[j]), "trim " + at);
      }
    }
  }
}

// Values that nothing else holds take the in-place paths.
TEST_F(Shapes, UnsharedWritesKeepBracketDataBalanced) {
  for (int64_t at = -6; at < 6; ++at) {
    for (int byte : {0, 10, 91, 93, 97}) {
      expect_sound(call("cork", term("[a[b]c]"), num(at), num(byte)), "cork at " + std::to_string(at));
      expect_sound(call("cork", app_make(term("[a]"), term("[b]")), num(at), num(byte)), "pair");
    }
  }
}

}  // namespace
