#include "core/terms/names.h"

#include <cstring>

const char op_name_chars[28] = "{,}~!@#$%^&*<>-|+/=\\.`'\":;?";

bool is_op_name_char(unsigned c) { return c != 0 && std::memchr(op_name_chars, static_cast<int>(c), 27) != nullptr; }

static bool is_word_byte(unsigned c) { return c == '_' || (c >= 'a' && c <= 'z'); }

bool name_is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (char c : s)
    if (!is_word_byte(static_cast<unsigned char>(c))) return false;
  return true;
}

bool name_is_identifier(const str& s) { return name_is_identifier(str_view(s)); }

bool name_is_variable(const str& s) { return str_len(s) == 1 && str_bytes(s)[0] >= 'a' && str_bytes(s)[0] <= 'z'; }

bool name_is_definable(const str& s) {
  int64_t n = str_len(s);
  if (n == 0) return false;
  unsigned c = str_bytes(s)[0];
  if (is_word_byte(c)) return name_is_identifier(s);
  if (c == '[') return n == 3 && str_bytes(s)[2] == ']' && is_op_name_char(str_bytes(s)[1]);
  if (n != 1) return false;
  return (c >= 1 && c <= 31) || (c >= 'A' && c <= 'Z') || c >= 127;
}

bool name_is_plain(const str& s) { return name_is_plain(str_view(s)); }

bool name_is_plain(std::string_view s) {
  size_t n = s.size();
  CHECK_B(n > 0);
  unsigned c = static_cast<unsigned char>(s[0]);
  if (is_word_byte(c)) return name_is_identifier(s);
  if (n > 1) return false;
  if (c == '\n') return false;
  if (c <= 31 || (c >= 'A' && c <= 'Z') || c >= 127) return true;
  return is_op_name_char(c);
}

void name_expect_plain(const str& s) { CHECK_B(name_is_plain(s)); }

str name_unbracket(str s) {
  CHECK_B(name_is_definable(s));
  if (str_bytes(s)[0] == '[') return str_of_char(str_bytes(s)[1]);
  return s;
}

str name_bracket(str s) {
  name_expect_plain(s);
  if (str_len(s) == 1 && is_op_name_char(str_bytes(s)[0])) {
    unsigned char b[3] = {'[', str_bytes(s)[0], ']'};
    return str_from_bytes(b, 3);
  }
  return s;
}


bool leaf_letter(const cell* c, unsigned char* l) {
  if (!cell_is_leaf(c)) return false;
  unsigned b = leaf_bytes(c)[0];
  if (b < 'a' || b > 'z' || leaf_bytes(c)[1] != 0) return false;
  *l = static_cast<unsigned char>(b);
  return true;
}
