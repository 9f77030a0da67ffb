#include "core/parser.h"

#include <utility>
#include <vector>

#include "support/check.h"

// The parser works on ranges [lo, hi) of one text.  The matching closer of
// every opener is computed once, so that skipping a group costs one look-up
// and each level scans only the depth-0 bytes of its own text; a text is
// never copied.  Recursion happens once per precedence level that has
// separators and once per group; the checker bounds the nesting of groups.

namespace {

struct byte_classes {
  signed char level[256];  // precedence level of a separator byte, or -1
  bool prefix_op[256];
  bool call_op[256];
};

constexpr int level_count = 8;

// Separators by level, loosest first, and whether the level groups to the
// right.  '{' at level 0 stands for a whole brace group.
struct level_info {
  const char* separators;
  bool right;
};
constexpr level_info levels[level_count] = {
    {";\\{", true}, {"?", false},  {"&|", true},  {"=<>#", true},
    {" @", false},  {"+-:.", false}, {"*/%'", false}, {"^", true},
};

constexpr byte_classes make_classes() {
  byte_classes k{};
  for (int c = 0; c < 256; ++c) k.level[c] = -1;
  for (int l = 0; l < level_count; ++l)
    for (const char* s = levels[l].separators; *s; ++s) k.level[static_cast<unsigned char>(*s)] = static_cast<signed char>(l);
  for (const char* s = "~!$\"`"; *s; ++s) k.prefix_op[static_cast<unsigned char>(*s)] = true;
  for (const char* s = "~!@#$%^&*<>-|+/=\\.`'\":;?(){},[] \n"; *s; ++s) k.call_op[static_cast<unsigned char>(*s)] = true;
  return k;
}
constexpr byte_classes classes = make_classes();

inline bool is_word(unsigned char c) { return c == '_' || (c >= 'a' && c <= 'z'); }
inline bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
inline bool is_opener(unsigned char c) { return c == '(' || c == '[' || c == '{'; }
inline bool is_prefix(unsigned char c) { return classes.prefix_op[c]; }
// Any byte that is neither a word byte, a digit nor one of the call
// operator bytes: capitals, control bytes, 127 and 128..255.
inline bool is_other(unsigned char c) { return !classes.call_op[c] && !is_word(c) && !is_digit(c); }

struct parser {
  const unsigned char* t;
  std::vector<int64_t> match;  // for an opener, the position of its closer
};

inline unsigned char closer_of(unsigned char o) { return o == '(' ? ')' : (o == '[' ? ']' : '}'); }

// Pairs every bracket with a stack.  The text has passed the checker, so
// it is balanced and correctly paired; anything else is a caller's error.
void find_matches(parser& p, int64_t n) {
  p.match.assign(static_cast<size_t>(n), -1);
  std::vector<int64_t> open;
  for (int64_t i = 0; i < n; ++i) {
    unsigned char c = p.t[i];
    if (!open.empty() && p.t[open.back()] == '[') {
      // Bracket data: only square brackets count.
      if (c == '[') {
        open.push_back(i);
      } else if (c == ']') {
        p.match[static_cast<size_t>(open.back())] = i;
        open.pop_back();
      }
    } else if (is_opener(c)) {
      open.push_back(i);
    } else if (c == ')' || c == ']' || c == '}') {
      CHECK_B(!open.empty());
      CHECK_B(closer_of(p.t[open.back()]) == c);
      p.match[static_cast<size_t>(open.back())] = i;
      open.pop_back();
    }
  }
  CHECK_B(open.empty());
}

inline int64_t skip(const parser& p, int64_t i) { return is_opener(p.t[i]) ? p.match[static_cast<size_t>(i)] + 1 : i + 1; }

value leaf_byte(unsigned char c) { return leaf_from_bytes(&c, 1); }
value empty_arg() { return leaf_byte('}'); }
value app(value f, value x) { return app_make(std::move(f), std::move(x)); }
value binop(unsigned char c, value a, value b) { return app(app(leaf_byte(c), std::move(a)), std::move(b)); }

// Depth-0 positions in [lo, hi) whose byte is c.
void cuts_of(const parser& p, int64_t lo, int64_t hi, unsigned char c, std::vector<int64_t>& out) {
  for (int64_t i = lo; i < hi; i = skip(p, i))
    if (p.t[i] == c) out.push_back(i);
}

value parse_range(const parser& p, int64_t lo, int64_t hi, int level);
value parse_comma_list(const parser& p, int64_t lo, int64_t hi);

// ---- primaries and juxtaposition ------------------------------------------

// A group or a single byte: bracket data is one leaf, a parenthesised group
// the term of its inside.
value parse_group(const parser& p, int64_t a, int64_t b) {
  unsigned char c = p.t[a];
  if (c == '[') return leaf_from_bytes(p.t + a, b - a);
  if (c == '(') return parse_range(p, a + 1, b - 1, 0);
  CHECK_B(b - a == 1);
  return leaf_byte(c);
}

// A name or a number is the leaf of its whole text.
value parse_word(const parser& p, int64_t a, int64_t b) {
  CHECK_B(a < b);
  unsigned char c = p.t[a];
  if (is_word(c) || is_digit(c)) return leaf_from_bytes(p.t + a, b - a);
  return parse_group(p, a, b);
}

// A later primary: a call list adds each of its comma-separated pieces as
// one argument, anything else is one argument.
value add_primary(const parser& p, value acc, int64_t a, int64_t b) {
  if (p.t[a] != '(') return app(std::move(acc), parse_word(p, a, b));
  int64_t close = p.match[static_cast<size_t>(a)];
  std::vector<int64_t> commas;
  cuts_of(p, a + 1, close, ',', commas);
  int64_t start = a + 1;
  for (int64_t q : commas) {
    acc = app(std::move(acc), parse_range(p, start, q, 0));
    start = q + 1;
  }
  return app(std::move(acc), parse_range(p, start, close, 0));
}

// Whether a new primary starts at i (i is past the first one).
inline bool starts_primary(unsigned char before, unsigned char c) {
  if (before == ')' || before == ']') return true;
  if (c == '(' || c == '[') return true;
  if (is_word(c)) return !is_word(before);
  if (is_digit(c)) return !is_digit(before);
  return is_other(c);
}

// Juxtaposition: g(a,b)x[y]1 and the like; t is never empty.  A first
// primary that is a group is a plain group, a later one a call list.
value parse_calls(const parser& p, int64_t lo, int64_t hi) {
  CHECK_B(lo < hi);
  value acc;
  int64_t start = lo;
  for (int64_t i = skip(p, lo); i < hi; i = skip(p, i)) {
    if (!starts_primary(p.t[i - 1], p.t[i])) continue;
    acc = acc.c ? add_primary(p, std::move(acc), start, i) : parse_word(p, start, i);
    start = i;
  }
  return acc.c ? add_primary(p, std::move(acc), start, hi) : parse_word(p, start, hi);
}

// ---- unary operators ----------------------------------------------------------

// Wraps x in the operator bytes [lo, hi), the first byte outermost.
value wrap_ops(const parser& p, int64_t lo, int64_t hi, value x) {
  for (int64_t k = hi - 1; k >= lo; --k) x = app(leaf_byte(p.t[k]), std::move(x));
  return x;
}

// An operator run followed by a primary sequence.
value parse_prefixed(const parser& p, int64_t lo, int64_t hi) {
  int64_t i = lo;
  while (is_prefix(p.t[i])) ++i;
  CHECK_B(lo < i && i < hi);
  return wrap_ops(p, lo, i, parse_calls(p, i, hi));
}

// Operator runs inside a juxtaposition apply to what follows them:
// g~x~y gives ((g (~ x)) (~ y)).  The text neither starts nor ends with an
// operator byte.
value parse_prefix_chain(const parser& p, int64_t lo, int64_t hi) {
  value acc;
  int64_t start = lo;
  for (int64_t i = lo; i < hi;) {
    if (!is_prefix(p.t[i])) {
      i = skip(p, i);
      continue;
    }
    acc = acc.c ? app(std::move(acc), parse_prefixed(p, start, i)) : parse_calls(p, start, i);
    start = i;
    while (i < hi && is_prefix(p.t[i])) ++i;
  }
  return acc.c ? app(std::move(acc), parse_prefixed(p, start, hi)) : parse_calls(p, start, hi);
}

// Trailing operators first (they end up outermost), then leading ones.
value parse_unary(const parser& p, int64_t lo, int64_t hi) {
  int64_t j = hi;
  while (j > lo && is_prefix(p.t[j - 1])) --j;
  value acc;
  if (j == lo) {
    acc = empty_arg();
  } else {
    int64_t i = lo;
    while (is_prefix(p.t[i])) ++i;
    acc = wrap_ops(p, lo, i, parse_prefix_chain(p, i, j));
  }
  for (int64_t k = j; k < hi; ++k) acc = app(leaf_byte(p.t[k]), std::move(acc));
  return acc;
}

// ---- binary levels ----------------------------------------------------------------

// Start of the operand after the separator at q: behind the whole group
// for a brace group.
inline int64_t after(const parser& p, int64_t q) { return (p.t[q] == '{' ? p.match[static_cast<size_t>(q)] : q) + 1; }

value join_right(const parser& p, int64_t lo, int64_t hi, int level, const std::vector<int64_t>& cuts) {
  value acc = parse_range(p, after(p, cuts.back()), hi, level + 1);
  for (size_t k = cuts.size(); k-- > 0;) {
    int64_t q = cuts[k];
    int64_t start = k ? after(p, cuts[k - 1]) : lo;
    value left = parse_range(p, start, q, level + 1);
    unsigned char c = p.t[q];
    if (c == '{') {
      value body = parse_comma_list(p, q + 1, p.match[static_cast<size_t>(q)]);
      acc = app(binop('{', std::move(left), std::move(body)), std::move(acc));
    } else {
      acc = binop(c, std::move(left), std::move(acc));
    }
  }
  return acc;
}

value join_left(const parser& p, int64_t lo, int64_t hi, int level, const std::vector<int64_t>& cuts) {
  value acc = parse_range(p, lo, cuts.front(), level + 1);
  for (size_t k = 0; k < cuts.size(); ++k) {
    int64_t q = cuts[k];
    int64_t end = k + 1 < cuts.size() ? cuts[k + 1] : hi;
    value right = parse_range(p, q + 1, end, level + 1);
    unsigned char c = p.t[q];
    acc = c == ' ' ? app(std::move(acc), std::move(right)) : binop(c, std::move(acc), std::move(right));
  }
  return acc;
}

// The text at the given level: the loosest level at or below it that has
// depth-0 separators cuts it; a text without any goes to the unary level.
value parse_range(const parser& p, int64_t lo, int64_t hi, int level) {
  std::vector<int64_t> cuts;
  int best = level_count;
  for (int64_t i = lo; i < hi; i = skip(p, i)) {
    int l = classes.level[p.t[i]];
    if (l < level || l > best) continue;
    if (l < best) {
      best = l;
      cuts.clear();
    }
    cuts.push_back(i);
  }
  if (best == level_count) return parse_unary(p, lo, hi);
  return levels[best].right ? join_right(p, lo, hi, best, cuts) : join_left(p, lo, hi, best, cuts);
}

// e1,e2,...,en gives ((, e1) ((, e2) ... en)); one element is itself.
value parse_comma_list(const parser& p, int64_t lo, int64_t hi) {
  std::vector<int64_t> commas;
  cuts_of(p, lo, hi, ',', commas);
  if (commas.empty()) return parse_range(p, lo, hi, 0);
  value acc = parse_range(p, commas.back() + 1, hi, 0);
  for (size_t k = commas.size(); k-- > 0;) {
    int64_t start = k ? commas[k - 1] + 1 : lo;
    acc = binop(',', parse_range(p, start, commas[k], 0), std::move(acc));
  }
  return acc;
}

}  // namespace

bool char_is_prefix_op(unsigned char c) { return classes.prefix_op[c]; }

bool char_is_call_op(unsigned char c) { return classes.call_op[c]; }

bool call_list_follows(unsigned char before) { return before == ')' || before == ']' || !classes.call_op[before]; }

value parse_text(str text) {
  parser p{str_bytes(text), {}};
  find_matches(p, str_len(text));
  return parse_range(p, 0, str_len(text), 0);
}

value parse_commas(str text) {
  parser p{str_bytes(text), {}};
  find_matches(p, str_len(text));
  return parse_comma_list(p, 0, str_len(text));
}
