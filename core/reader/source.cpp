#include "core/reader/source.h"

#include <cstdio>
#include <string>

#include "core/values/charnames.h"
#include "support/digits64.h"
#include "support/check.h"

// ---- reading ------------------------------------------------------------

namespace {

// Reads the open file to its end in chunks of 4095 bytes; false on a read
// error.  The bytes arrive as stored: carriage returns and NULs stay.
bool read_all(FILE* f, std::string& bytes) {
  char buffer[4096];
  for (;;) {
    size_t n = std::fread(buffer, 1, 4095, f);
    if (n == 0) break;
    bytes.append(buffer, n);
  }
  return std::ferror(f) == 0;
}

}  // namespace

bool source_try_read_file(const str& path, str& out) {
  FILE* f = std::fopen(str_chars(path), "r");
  if (!f) return false;
  std::string bytes;
  bool ok = read_all(f, bytes);
  if (std::fclose(f) != 0) ok = false;
  if (ok) out = str_from_bytes(bytes.data(), static_cast<int64_t>(bytes.size()));
  return ok;
}

// ---- squeezing --------------------------------------------------------------

namespace {

inline bool is_space(unsigned c) { return c == ' ' || c == '\n'; }

// Whether a run of blanks and newlines between the bytes l and r keeps one
// blank: only between two operands, neither of which is an operator byte,
// a brace, or the inner side of a parenthesis.
bool blank_survives(unsigned char l, unsigned char r) {
  if (char_is_op(l) || char_is_op(r)) return false;
  if (l == '(' || l == '{' || l == '}') return false;
  if (r == ')' || r == '}' || r == '{') return false;
  return true;
}

}  // namespace

str source_squeeze(str text) {
  const unsigned char* t = str_bytes(text);
  int64_t lo = 0, hi = str_len(text);
  while (lo < hi && is_space(t[lo])) ++lo;
  while (hi > lo && is_space(t[hi - 1])) --hi;
  if (lo == hi) return str();
  std::string out;
  out.reserve(static_cast<size_t>(hi - lo));
  int64_t i = lo;
  while (i < hi) {
    unsigned char c = t[i];
    if (c == '[') {
      // Bracket data is copied verbatim, blanks and newlines included.  An
      // unclosed '[' (text that did not pass the checker) copies to the end.
      int64_t depth = 0, j = i;
      do {
        if (t[j] == '[') ++depth;
        else if (t[j] == ']') --depth;
        ++j;
      } while (depth > 0 && j < hi);
      out.append(reinterpret_cast<const char*>(t + i), static_cast<size_t>(j - i));
      i = j;
    } else if (is_space(c)) {
      // The text is trimmed, so the run has a byte on either side.
      int64_t j = i;
      while (is_space(t[j])) ++j;
      if (blank_survives(t[i - 1], t[j])) out.push_back(' ');
      i = j;
    } else {
      out.push_back(static_cast<char>(c));
      ++i;
    }
  }
  return str_from_bytes(out.data(), static_cast<int64_t>(out.size()));
}

// ---- depth-0 searches ---------------------------------------------------------

poslist source_separators(str text, const char* set) {
  poslist out;
  const unsigned char* t = str_bytes(text);
  int64_t n = str_len(text);
  for (int64_t i = 0; i < n;) {
    for (const char* s = set; *s; ++s)
      if (static_cast<unsigned char>(*s) == t[i]) out.push_back(i);
    i = match_bracket_at(text, i) + 1;
  }
  return out;
}

int64_t source_find_top(int64_t from, str text, str set) {
  bool in_set[256] = {};
  for (int64_t k = 0; k < str_len(set); ++k) in_set[str_bytes(set)[k]] = true;
  const unsigned char* t = str_bytes(text);
  int64_t n = str_len(text);
  // d = 0: depth 0; d > 0: nesting inside bracket data; d < 0: nesting of
  // parentheses and braces.  Bracket data inside parentheses saves the
  // parenthesis depth and takes it back when it closes.
  int64_t d = 0, saved = 0;
  for (int64_t p = from < 0 ? 0 : from; p < n; ++p) {
    unsigned char c = t[p];
    if (d == 0) {
      if (in_set[c]) return p;
      if (c == '[') {
        saved = 0;
        d = 1;
      } else if (c == '(' || c == '{') {
        d = -1;
      }
    } else if (d > 0) {
      if (c == '[') ++d;
      else if (c == ']' && --d == 0) d = saved;
    } else {
      if (c == ')' || c == ']' || c == '}') ++d;
      else if (c == '[') {
        saved = d;
        d = 1;
      } else if (c == '(' || c == '{') {
        --d;
      }
    }
  }
  return -1;
}

// ---- positions ------------------------------------------------------------------

str digit64_text(int64_t n) {
  constexpr int64_t top = int64_t(1) << 30;
  if (n == top) return str_from_text("!!!!!");
  CHECK_B(n >= 0 && n < top);
  char digits[5];
  for (int k = 4; k >= 0; --k) {
    digits[k] = digits64[n % 64];
    n /= 64;
  }
  return str_from_bytes(digits, 5);
}
