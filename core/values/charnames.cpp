#include "core/values/charnames.h"

#include "support/check.h"
#include "support/fdout.h"

namespace {

// The byte numbering: entry i stands for source_char_code(mode[i] - '0',
// chars[i]).  Six runs; the letters run in the order a..r, u, s, t, v, w,
// z, x, y.
constexpr char code_modes[] =
    "22222222222222222222222222222222222222222222222222222"  // 0..52
    "33333333333333333333333333333333333333333333333333333333333333333333333333333333333333333333"  // 53..144
    "1111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111111"  // 145..238
    "2222222"   // 239..245
    "33"        // 246..247
    "22222222"; // 248..255
constexpr char code_chars[] =
    "0123456789ABCDEFGHIJKLMNOPQRUSTVWZXY~!@#$%^&*<>-|+/=_"
    "_abcdefghijklmnopqrustvwzxy0123456789ABCDEFGHIJKLMNOPQRUSTVWZXY~!@#$%^&*<>-|+/=\\.`'\":;?(){},"
    "_abcdefghijklmnopqrustvwzxy0123456789ABCDEFGHIJKLMNOPQRUSTVWZXY~!@#$%^&*<>-|+/=\\.`'\":;?(){},[]"
    "[](){},"
    "[]"
    "\\.`'\":;?";
static_assert(sizeof code_modes == 257 && sizeof code_chars == 257, "256 table entries");

struct byte_table {
  int16_t v[256];
};

// Mode 2 codes by (capitalised) source character; -1 where the mode knows
// no such character.
constexpr byte_table make_mode2_table() {
  byte_table t{};
  for (int i = 0; i < 256; ++i) t.v[i] = -1;
  t.v[int{'J'}] = 0;
  for (int c = 'A'; c <= 'I'; ++c) t.v[c] = static_cast<int16_t>(c - 'A' + 1);
  t.v[int{','}] = 10;
  for (int c = 'K'; c <= 'Z'; ++c) t.v[c] = static_cast<int16_t>(c - 'K' + 11);
  const char* brackets = "(){}[_";
  for (int k = 0; k < 6; ++k) t.v[static_cast<unsigned char>(brackets[k])] = static_cast<int16_t>(27 + k);
  t.v[int{'~'}] = 127;
  const char* punct = "!@#$%^&*<>-|+/=\\.`'\":;?";
  for (int k = 0; punct[k]; ++k) t.v[static_cast<unsigned char>(punct[k])] = static_cast<int16_t>(128 + k);
  for (int c = '0'; c <= '9'; ++c) t.v[c] = static_cast<int16_t>(c - '0' + 151);
  t.v[int{']'}] = 255;
  return t;
}
constexpr byte_table mode2_codes = make_mode2_table();

constexpr byte_table make_op_table() {
  byte_table t{};
  const char* ops = "\n #%&'*+,-./:;<=>?@\\^|";
  for (int k = 0; ops[k]; ++k) t.v[static_cast<unsigned char>(ops[k])] = 1;
  return t;
}
constexpr byte_table op_table = make_op_table();

}  // namespace

bool char_is_op(unsigned char c) { return op_table.v[c] != 0; }

uint8_t source_char_code(int8_t mode, uint8_t c) {
  if (c == ' ' || c == '\n' || mode == 3) return c;
  if (mode == 1) return static_cast<uint8_t>(c + 128);
  uint8_t f = (c >= 'a' && c <= 'z') ? static_cast<uint8_t>(c - 'a' + 'A') : c;
  int16_t code = (f >= 33 && f <= 126) ? mode2_codes.v[f] : -1;
  if (code < 0) redvfail_text("nopqchar");
  return static_cast<uint8_t>(code);
}

uint64_t int_sqrt(uint64_t v) {
  if (v == 0) return 0;
  if (v == UINT64_MAX) --v;
  uint64_t lo = 0, hi = v + 1;
  while (lo != hi - 1) {
    uint64_t mid = lo + (hi - lo) / 2;
    // mid * mid > v, without overflow.
    if (mid > v / mid) hi = mid;
    else lo = mid;
  }
  return lo;
}

// Numbers unpair shell by shell: n - 1 = a * a + r, and within shell a the
// pairs run (a, 0), (0, a), (a, 1), (1, a), ..., (a, a).  The tree of (x, y)
// is the tree x with the tree y put in front of its children.
str bracket_tree(uint64_t n) {
  if (n == 0) return str_from_text("[]");
  CHECK_B(n < 677);
  uint64_t a = int_sqrt(n - 1);
  uint64_t r = n - 1 - a * a;
  uint64_t x = (r % 2) ? (r - 1) / 2 : a;
  uint64_t y = (r % 2) ? a : r / 2;
  str first = bracket_tree(y);
  str rest = bracket_tree(x);
  str out = str_cat_text("[", first);
  return str_cat(out, str_tail(rest, 1));
}

// The byte of entry i is named by tree i + 145.  '[' and ']' have no name.
strmap& charnames_get() {
  static struct holder {
    strmap map;
    ~holder() { map.clear(); }
  } names;
  if (names.map.root) return names.map;
  for (int i = 0; i < 256; ++i) {
    uint8_t c = source_char_code(static_cast<int8_t>(code_modes[i] - '0'), static_cast<uint8_t>(code_chars[i]));
    if (c == '[' || c == ']') continue;
    str name = bracket_tree(static_cast<uint64_t>(i) + 145);
    names.map.at(name) = str_of_char(c);
    names.map.at(str_of_char(c)) = name;
  }
  return names.map;
}
