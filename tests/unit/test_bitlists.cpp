// The bit-list built-ins lots and lits.
#include <cmath>
#include <functional>
#include <limits>

#include "core/terms/annotate.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

class BitLists : public BuiltinTest {};

using row = one_arg_row;

// Results that are lists show as their bits, "." and their end leaf.
std::string shown(const value& v) {
  if (!cell_is_leaf(v.c) && !value_is_zits(v.c)) return list_bits(v);
  return show(v);
}

std::string bytes(std::initializer_list<int> bs) {
  std::string s;
  for (int b : bs) s.push_back(static_cast<char>(b));
  return s;
}

TEST_F(BitLists, LotsAndLitsOverEveryKind) {
  const row rows[] = {
      {"lots", "5", [] { return num(5); }, "KKKH.K"},
      {"lots", "0", [] { return num(0); }, "K.K"},
      {"lots", "-1", [] { return num(-1); }, "KH.K"},
      {"lots", "numb 1/2", [] { return num("002"); }, "HKH.K"},
      {"lots", "list of 5", [] { return bit_list("KKKH"); }, "KKKH.K"},
      {"lots", "list ending in a numeral", [] { return bit_list("HK", num(5)); }, "HKKKKH.K"},
      {"lots", "malformed list", [] { return bit_list("KX"); }, "Z"},
      {"lots", "list ending in a name", [] { return bit_list("KH", leaf("I")); }, "Z"},
      {"lots", "real 1.0", [] { return real(1.0); },
       std::string(52, 'H') + std::string(10, 'K') + "HH.K"},
      {"lots", "empty post", [] { return post(""); }, "K"},
      {"lots", "one zero byte", [] { return post(bytes({0})); }, "H.K"},
      {"lots", "A", [] { return post("A"); }, "KKHHHHH.K"},
      {"lots", "A 0", [] { return post(bytes({65, 0})); }, "HKKHHHHH.K"},
      {"lots", "three zero bytes", [] { return post(bytes({0, 0, 0})); }, "HHH.K"},
      {"lots", "0 A", [] { return post(bytes({0, 65})); }, "KHHHHHHHHKHHHHH.K"},
      {"lots", "bracket data ending in a character", [] { return term("[a[b]c]"); }, "[a[b]c]"},
      {"lots", "bracket data ending in a group", [] { return term("[a[bc]]"); }, "([a] [bc])"},
      {"lots", "[]", [] { return term("[]"); }, "[]"},
      {"lots", "K", [] { return leaf("K"); }, "K"},
      {"lots", "array", [] { return array({}); }, "Z"},
      {"lots", "function", [] { return term("V(X J)"); }, "Z"},
      {"lits", "list of 5", [] { return bit_list("KKKH"); }, "5"},
      {"lits", "one bit 1", [] { return bit_list("K"); }, "0"},
      {"lits", "one bit 0", [] { return bit_list("H"); }, "00"},
      {"lits", "a bad second cell", [] { return bit_list("KX"); }, "K"},
      {"lits", "a bad first cell's rest", [] { return bit_list("KHX", leaf("I")); }, "K"},
      {"lits", "list ending in a name", [] { return bit_list("KH", leaf("I")); }, "Z"},
      {"lits", "list ending in a numeral", [] { return bit_list("HK", num(5)); }, "0023"},
      {"lits", "numeral", [] { return num("0023"); }, "0023"},
      {"lits", "K", [] { return leaf("K"); }, "Z"},
      {"lits", "function", [] { return term("V(X J)"); }, "Z"},
      {"lits", "array", [] { return array({num(1)}); }, "Z"},
      {"lits", "post 1 2", [] { return post(bytes({1, 2})); }, "513"},
      {"lits", "eight bytes 255", [] { return post(std::string(8, '\xff')); }, "01"},
      {"lits", "nine bytes", [] { return post(bytes({1, 0, 0, 0, 0, 0, 0, 0, 7})); }, "1"},
      {"lits", "empty post", [] { return post(""); }, "0"},
      {"lits", "bracket data ab", [] { return term("[ab]"); }, "25185"},
      {"lits", "data pair", [] { return app_make(term("[a]"), term("[b]")); }, "1566727009"},
      {"lits", "+0.0", [] { return real(0.0); }, "00"},
      {"lits", "-0.0", [] { return real(-0.0); }, "00"},
      {"lits", "1.5", [] { return real(1.5); }, "003"},
      {"lits", "-1.0", [] { return real(-1.0); }, "000"},
      {"lits", "infinity", [] { return real(std::numeric_limits<double>::infinity()); }, "00"},
      {"lits", "NaN", [] { return real(std::nan("")); }, "00"},
  };
  for (const auto& r : rows) EXPECT_EQ(shown(call(r.builtin, r.arg())), r.want) << r.builtin << " of " << r.what;
}

TEST_F(BitLists, LitsOfLotsGivesEveryNumberBack) {
  for (const char* n : {"0", "5", "05", "123456789012345678901234567890", "0123456789012345678901234567890", "00",
                        "000", "001", "002", "0023", "00000", "0001"}) {
    EXPECT_EQ(show(call("lits", call("lots", num(n)))), n);
  }
}

TEST_F(BitLists, ByteStringsHaveDistinctLists) {
  const std::string strings[] = {"", bytes({0}), bytes({0, 0}), "A", bytes({65, 0}), bytes({0, 65}), "AB", "BA"};
  for (const auto& a : strings) {
    for (const auto& b : strings) {
      if (a == b) continue;
      EXPECT_NE(shown(call("lots", post(a))), shown(call("lots", post(b))));
    }
  }
}

TEST_F(BitLists, ListsKeepTheirOwnCells) {
  value x = bit_list("KKH");
  value r = call("lots", x);
  EXPECT_EQ(cell_left(r.c), cell_left(x.c));
  value k = leaf("K");
  EXPECT_EQ(call("lots", k).c, k.c);
}

}  // namespace
