// A slow, literal reading of the parser's rules, used as an oracle by the
// unit tests and the reader fuzzer: every level cuts copies of its text at
// its own depth-0 separators (source_separators) and hands each operand to
// the next level down; unary operators are stripped one byte per call.  It
// recurses per level and per operator byte, so it suits small texts only.
#pragma once
#include <string>

#include "core/terms/cell.h"
#include "core/reader/parser.h"
#include "core/reader/source.h"
#include "support/fields.h"

namespace reference_parser {

inline value leaf1(unsigned char c) { return leaf_from_bytes(&c, 1); }
inline value ap(value f, value x) { return app_make(std::move(f), std::move(x)); }
inline value op2(unsigned char c, value a, value b) { return ap(ap(leaf1(c), std::move(a)), std::move(b)); }
inline bool word_byte(unsigned c) { return c == '_' || (c >= 'a' && c <= 'z'); }
inline bool digit_byte(unsigned c) { return c >= '0' && c <= '9'; }

inline value text(str t);
inline value level(int l, str t);

inline value commas(str t) {
  poslist cuts = source_separators(t, ",");
  if (cuts.empty()) return text(t);
  value acc = text(str_tail(t, cuts.back() + 1));
  while (!cuts.empty()) acc = op2(',', text(field_after_match(cuts, t)), std::move(acc));
  return acc;
}

inline value word(str w) {
  unsigned c = str_at(w, 0);
  if (word_byte(c) || digit_byte(c) || c == '[') return leaf_from_str(w);
  if (c == '(') return text(str_sub(w, 1, str_len(w) - 2));
  CHECK_B(str_len(w) == 1);
  return leaf1(static_cast<unsigned char>(c));
}

inline value calls(str t) {
  int64_t n = str_len(t);
  CHECK_B(n > 0);
  auto next = [&](int64_t i) { return (str_at(t, i) == '(' || str_at(t, i) == '[') ? source_match_bracket(t, i) + 1 : i + 1; };
  value acc;
  int64_t start = 0;
  auto add = [&](int64_t end) {
    str prim = str_sub(t, start, end - start);
    if (!acc.c) {
      acc = word(prim);
    } else if (str_at(prim, 0) != '(') {
      acc = ap(std::move(acc), word(prim));
    } else {
      str inside = str_sub(prim, 1, str_len(prim) - 2);
      poslist cuts = source_separators(inside, ",");
      acc = ap(std::move(acc), text(field_first(cuts, inside)));
      while (!cuts.empty()) acc = ap(std::move(acc), text(field_next(cuts, inside)));
    }
  };
  for (int64_t i = next(0); i < n; i = next(i)) {
    unsigned b = str_at(t, i - 1), c = str_at(t, i);
    bool other = !char_is_call_op(static_cast<unsigned char>(c)) && !word_byte(c) && !digit_byte(c);
    bool starts = b == ')' || b == ']' || c == '(' || c == '[' || (word_byte(c) && !word_byte(b)) ||
                  (digit_byte(c) && !digit_byte(b)) || other;
    if (!starts) continue;
    add(i);
    start = i;
  }
  add(n);
  return acc;
}

inline value prefixed(str s) {
  CHECK_B(str_len(s) >= 2);
  str rest = str_tail(s, 1);
  value x = char_is_prefix_op(static_cast<unsigned char>(str_at(rest, 0))) ? prefixed(rest) : calls(rest);
  return ap(leaf1(static_cast<unsigned char>(str_at(s, 0))), std::move(x));
}

inline value chain(str t) {
  const str ops = str_from_text("~!$\"`");
  std::vector<int64_t> runs;
  for (int64_t from = 0;;) {
    int64_t p = source_find_top(from, t, ops);
    if (p < 0) break;
    runs.push_back(p);
    while (p < str_len(t) && char_is_prefix_op(static_cast<unsigned char>(str_at(t, p)))) ++p;
    from = p;
  }
  if (runs.empty()) return calls(t);
  value acc = calls(str_sub(t, 0, runs[0]));
  for (size_t k = 0; k < runs.size(); ++k) {
    int64_t end = k + 1 < runs.size() ? runs[k + 1] : str_len(t);
    acc = ap(std::move(acc), prefixed(str_sub(t, runs[k], end - runs[k])));
  }
  return acc;
}

inline value prefix(str t) {
  unsigned char c = static_cast<unsigned char>(str_at(t, 0));
  if (char_is_prefix_op(c)) return ap(leaf1(c), prefix(str_tail(t, 1)));
  return chain(t);
}

inline value postfix(str t) {
  if (str_len(t) == 0) return leaf1('}');
  unsigned char c = static_cast<unsigned char>(str_at(t, str_len(t) - 1));
  if (char_is_prefix_op(c)) return ap(leaf1(c), postfix(str_sub(t, 0, str_len(t) - 1)));
  return prefix(t);
}

struct level_rule {
  const char* separators;
  bool right;
};
inline constexpr level_rule rules[8] = {{";\\{", true}, {"?", false}, {"&|", true}, {"=<>#", true},
                                        {" @", false},  {"+-:.", false}, {"*/%'", false}, {"^", true}};

inline value level(int l, str t) {
  if (l == 8) return postfix(t);
  poslist cuts = source_separators(t, rules[l].separators);
  if (cuts.empty()) return level(l + 1, t);
  if (!rules[l].right) {
    value acc = level(l + 1, field_first(cuts, t));
    while (!cuts.empty()) {
      unsigned char c = static_cast<unsigned char>(str_at(t, cuts.front()));
      value b = level(l + 1, field_next(cuts, t));
      acc = c == ' ' ? ap(std::move(acc), std::move(b)) : op2(c, std::move(acc), std::move(b));
    }
    return acc;
  }
  value acc = level(l + 1, str_tail(t, source_match_bracket(t, cuts.back()) + 1));
  while (!cuts.empty()) {
    int64_t q = cuts.back();
    unsigned char c = static_cast<unsigned char>(str_at(t, q));
    value a = level(l + 1, field_after_match(cuts, t));
    if (c == '{') {
      int64_t close = source_match_bracket(t, q);
      acc = ap(op2('{', std::move(a), commas(str_sub(t, q + 1, close - q - 1))), std::move(acc));
    } else {
      acc = op2(c, std::move(a), std::move(acc));
    }
  }
  return acc;
}

inline value text(str t) { return level(0, std::move(t)); }

}  // namespace reference_parser
