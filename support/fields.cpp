#include "support/fields.h"

str field_first(poslist& l, str text) {
  if (l.empty()) return text;
  return str_sub(text, 0, l.front());
}

str field_next(poslist& l, str text) {
  int64_t p = l.front();
  l.pop_front();
  if (l.empty()) return str_tail(text, p + 1);
  return str_sub(text, p + 1, l.front() - p - 1);
}

str field_after_match(poslist& l, str text) {
  int64_t p = l.back();
  l.pop_back();
  if (l.empty()) return str_sub(text, 0, p);
  int64_t m = match_bracket_at(text, l.back());
  return str_sub(text, m + 1, p - m - 1);
}

// Scans from the bracket at i to the one that matches it.  Inside square
// brackets only square brackets count; outside, ( and { count together and a
// square group is stepped over whole.  A scan that runs off the text (the
// brackets around i do not balance) is a failed check.
int64_t match_bracket_at(const str& t, int64_t i) {
  int64_t n = str_len(t);
  CHECK_B(i >= 0);
  CHECK_B(i < n);
  const unsigned char* b = str_bytes(t);
  unsigned c = b[i];
  bool square;
  if (c == '[' || c == ']') square = true;
  else if (c == '(' || c == ')' || c == '{' || c == '}') square = false;
  else return i;
  int64_t dir = (c == '(' || c == '[' || c == '{') ? 1 : -1;
  int64_t depth = 0;
  for (int64_t pos = i;; pos += dir) {
    CHECK_B(pos >= 0 && pos < n);
    unsigned x = b[pos];
    int count = 0;
    if (square) {
      count = x == '[' ? 1 : (x == ']' ? -1 : 0);
    } else if (x == '[' || x == ']') {
      pos = match_bracket_at(t, pos);
    } else {
      count = (x == '(' || x == '{') ? 1 : ((x == ')' || x == '}') ? -1 : 0);
    }
    depth += dir * count;
    if (depth == 0) return pos;
  }
}

int64_t source_match_bracket(str text, int64_t i) { return match_bracket_at(text, i); }

void poslist_free(poslist& l) { l.clear(); }
