#include "core/reader/parser.h"

#include <utility>
#include <vector>

#include "core/terms/intern.h"
#include "support/check.h"
#include "support/fields.h"
#include "support/pod_stack.h"

// The parser works on ranges [lo, hi) of one text, which is never copied.
// The precedence levels are joined with explicit stacks, and groups are
// read inside out: the inside of every group is read when the scan of the
// text reaches its closer, before the range that holds the group, which
// then takes the group's terms as they are, and finds where the group
// ends from them, so that every text is scanned only at its own depth 0.
// So nothing recurses, and groups nest as deep as memory lets.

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

// A group whose inside has been read: where it opens and closes, and the
// terms of its pieces, which lie in the parser's `terms` from `first` on.
// A plain group has one piece, its whole inside; a call list and a brace
// group have one piece per depth-0 comma, plus one; bracket data, which is
// one leaf, none.
struct group_read {
  int64_t at;
  int64_t close;
  size_t first;
  size_t count;
};

struct parser {
  const unsigned char* t = nullptr;
  // Groups read and not yet taken, by increasing position, and their
  // terms.  The range being read takes its own groups, the entries from
  // `from` on.
  pod_stack<group_read> groups;
  std::vector<value> terms;
  size_t from = 0;
  // The two stacks of the range being read, kept from range to range.
  std::vector<value> operands;
  pod_stack<int64_t> separators;
  // The leaf of each capital met so far: one cell serves every place that
  // names the same combinator, the one interned already when there is one,
  // as interning would make it serve later.  So interning keeps the terms
  // of a list as `lisp` writes it, which names J once per cell, instead of
  // making every cell anew around the interned J.
  value capitals[26];
};

inline unsigned char closer_of(unsigned char o) { return o == '(' ? ')' : (o == '[' ? ']' : '}'); }

value leaf_byte(unsigned char c) { return leaf_from_bytes(&c, 1); }
value empty_arg() { return leaf_byte('}'); }
value app(value f, value x) { return app_make(std::move(f), std::move(x)); }
value binop(unsigned char c, value a, value b) { return app(app(leaf_byte(c), std::move(a)), std::move(b)); }

// The group whose opener is at `at`, among those of the range being read.
const group_read& group_at(const parser& p, int64_t at) {
  size_t lo = p.from, hi = p.groups.size();
  while (lo < hi) {
    size_t mid = lo + (hi - lo) / 2;
    if (p.groups[mid].at < at) lo = mid + 1;
    else hi = mid;
  }
  CHECK_B(lo < p.groups.size() && p.groups[lo].at == at);
  return p.groups[lo];
}

// The position after the byte at i, or after the group that opens there.
inline int64_t skip(const parser& p, int64_t i) { return is_opener(p.t[i]) ? group_at(p, i).close + 1 : i + 1; }

// ---- primaries and juxtaposition ------------------------------------------

// A name or a number is the leaf of its whole text, bracket data too; a
// parenthesised group is the term of its inside; any other primary is a
// single byte.
value parse_primary(parser& p, int64_t a, int64_t b) {
  CHECK_B(a < b);
  unsigned char c = p.t[a];
  if (is_word(c) || is_digit(c) || c == '[') return leaf_from_bytes(p.t + a, b - a);
  if (c == '(') {
    const group_read& g = group_at(p, a);
    CHECK_B(g.count == 1);
    return std::move(p.terms[g.first]);
  }
  CHECK_B(b - a == 1);
  if (c < 'A' || c > 'Z') return leaf_byte(c);
  value& capital = p.capitals[c - 'A'];
  if (!capital.c) {
    capital = leaf_byte(c);
    if (cell* stored = intern_find(capital)) capital = value_of(stored);
  }
  return capital;
}

// A later primary: a call list adds each of its comma-separated pieces as
// one argument, anything else is one argument.
value add_primary(parser& p, value acc, int64_t a, int64_t b) {
  if (p.t[a] != '(') return app(std::move(acc), parse_primary(p, a, b));
  const group_read& g = group_at(p, a);
  for (size_t k = 0; k < g.count; ++k) acc = app(std::move(acc), std::move(p.terms[g.first + k]));
  return acc;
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
value parse_calls(parser& p, int64_t lo, int64_t hi) {
  CHECK_B(lo < hi);
  value acc;
  int64_t start = lo;
  for (int64_t i = skip(p, lo); i < hi; i = skip(p, i)) {
    if (!starts_primary(p.t[i - 1], p.t[i])) continue;
    acc = acc.c ? add_primary(p, std::move(acc), start, i) : parse_primary(p, start, i);
    start = i;
  }
  return acc.c ? add_primary(p, std::move(acc), start, hi) : parse_primary(p, start, hi);
}

// ---- unary operators ----------------------------------------------------------

// Wraps x in the operator bytes [lo, hi), the first byte outermost.
value wrap_ops(const parser& p, int64_t lo, int64_t hi, value x) {
  for (int64_t k = hi - 1; k >= lo; --k) x = app(leaf_byte(p.t[k]), std::move(x));
  return x;
}

// A run of operator bytes (possibly empty) followed by a primary sequence.
value parse_segment(parser& p, int64_t lo, int64_t hi) {
  int64_t i = lo;
  while (is_prefix(p.t[i])) ++i;
  CHECK_B(i < hi);
  return wrap_ops(p, lo, i, parse_calls(p, i, hi));
}

// Trailing operators first (they end up outermost), then leading ones,
// which wrap the rest of the text.  Operator runs inside it apply to what
// follows them up to the next run: g~x~y gives ((g (~ x)) (~ y)).
value parse_unary(parser& p, int64_t lo, int64_t hi) {
  int64_t j = hi;
  while (j > lo && is_prefix(p.t[j - 1])) --j;
  value acc;
  if (j == lo) {
    acc = empty_arg();
  } else {
    int64_t i = lo;
    while (is_prefix(p.t[i])) ++i;
    // [i, j) neither starts nor ends with an operator byte.
    int64_t start = i;
    for (int64_t k = i; k < j;) {
      if (!is_prefix(p.t[k])) {
        k = skip(p, k);
        continue;
      }
      acc = acc.c ? app(std::move(acc), parse_segment(p, start, k)) : parse_calls(p, start, k);
      start = k;
      while (k < j && is_prefix(p.t[k])) ++k;
    }
    acc = acc.c ? app(std::move(acc), parse_segment(p, start, j)) : parse_calls(p, start, j);
    acc = wrap_ops(p, lo, i, std::move(acc));
  }
  // The last trailing byte is outermost.
  for (int64_t k = j; k < hi; ++k) acc = app(leaf_byte(p.t[k]), std::move(acc));
  return acc;
}

// ---- binary levels ----------------------------------------------------------------

// Start of the operand after the separator at q: behind the whole group
// for a brace group.
inline int64_t after(const parser& p, int64_t q) { return p.t[q] == '{' ? skip(p, q) : q + 1; }

// The term of separator q between a and b.  A brace group's pieces
// e1,e2,...,en give ((, e1) ((, e2) ... en)); one piece is itself.
value combine(parser& p, int64_t q, value a, value b) {
  unsigned char c = p.t[q];
  if (c == ' ') return app(std::move(a), std::move(b));
  if (c != '{') return binop(c, std::move(a), std::move(b));
  const group_read& g = group_at(p, q);
  value body = std::move(p.terms[g.first + g.count - 1]);
  for (size_t k = g.count - 1; k-- > 0;) body = binop(',', std::move(p.terms[g.first + k]), std::move(body));
  return app(binop('{', std::move(a), std::move(body)), std::move(b));
}

// Whether the pending separator q is joined before a separator of level l
// is pushed: it binds tighter, or as tight on a left-grouping level.
inline bool joins_first(const parser& p, int64_t q, int l) {
  int lq = classes.level[p.t[q]];
  return lq > l || (lq == l && !levels[l].right);
}

// A text cut at its depth-0 separators of all levels into operands, each
// read at the unary level (an empty one is E), and joined by precedence
// with two explicit stacks.  This gives the same term as cutting at the
// loosest level present and reading each operand at the next level down,
// without a native stack frame per level.
value parse_range(parser& p, int64_t lo, int64_t hi) {
  std::vector<value>& operands = p.operands;
  pod_stack<int64_t>& separators = p.separators;
  auto join_top = [&] {
    value b = std::move(operands.back());
    operands.pop_back();
    value a = std::move(operands.back());
    operands.pop_back();
    operands.push_back(combine(p, separators.back(), std::move(a), std::move(b)));
    separators.pop_back();
  };
  int64_t start = lo;
  for (int64_t i = lo; i < hi;) {
    int l = classes.level[p.t[i]];
    if (l < 0) {
      i = skip(p, i);
      continue;
    }
    operands.push_back(parse_unary(p, start, i));
    while (!separators.empty() && joins_first(p, separators.back(), l)) join_top();
    separators.push_back(i);
    start = i = after(p, i);
  }
  operands.push_back(parse_unary(p, start, hi));
  while (!separators.empty()) join_top();
  value v = std::move(operands.back());
  operands.pop_back();
  return v;
}

// Reads every group inside out.  The scan meets a group's closer after the
// closers of all the groups inside it, so when a piece of a group ends
// (at a depth-0 comma of a call list or a brace group, or at the closer),
// the groups inside the piece have been read: the piece is read as a range
// that takes their terms, and its own term waits for the range that holds
// the group.  Then the whole text is read.  A '(' after a byte that ends a
// primary opens a call list; any other '(' a plain group, whose commas
// (which the checker admits in no such group) are bytes of its inside.
value parse_groups(parser& p, const str& text) {
  int64_t n = str_len(text);
  struct open_group {
    int64_t at;
    bool pieces;        // a call list or a brace group
    int64_t start;      // where its current piece starts
    size_t from;        // the groups read inside the current piece
    size_t first_term;  // the terms of its pieces read so far
  };
  pod_stack<open_group> open;
  auto end_piece = [&](open_group& o, int64_t end) {
    p.from = o.from;
    value piece = parse_range(p, o.start, end);
    // The groups inside the piece are taken; their terms were moved out.
    if (o.from < p.groups.size()) p.terms.resize(p.groups[o.from].first);
    p.groups.resize(o.from);
    p.terms.push_back(std::move(piece));
    o.start = end + 1;
  };
  for (int64_t i = 0; i < n; ++i) {
    unsigned char c = p.t[i];
    if (c == '[') {
      // Bracket data is one leaf: only square brackets count inside.
      int64_t at = i;
      i = match_bracket_at(text, i);
      p.groups.push_back({at, i, p.terms.size(), 0});
    } else if (c == '(' || c == '{') {
      bool pieces = c == '{' || (i > 0 && call_list_follows(p.t[i - 1]));
      open.push_back({i, pieces, i + 1, p.groups.size(), p.terms.size()});
    } else if (c == ',' && !open.empty() && open.back().pieces) {
      end_piece(open.back(), i);
    } else if (c == ')' || c == '}' || c == ']') {
      CHECK_B(!open.empty() && closer_of(p.t[open.back().at]) == c);
      open_group& o = open.back();
      end_piece(o, i);
      p.groups.push_back({o.at, i, o.first_term, p.terms.size() - o.first_term});
      open.pop_back();
    }
  }
  CHECK_B(open.empty());
  p.from = 0;
  return parse_range(p, 0, n);
}

}  // namespace

bool char_is_prefix_op(unsigned char c) { return classes.prefix_op[c]; }

bool char_is_call_op(unsigned char c) { return classes.call_op[c]; }

bool call_list_follows(unsigned char before) { return before == ')' || before == ']' || !classes.call_op[before]; }

value parse_text(str text) {
  parser p;
  p.t = str_bytes(text);
  return parse_groups(p, text);
}

