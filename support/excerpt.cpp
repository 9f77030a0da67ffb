#include "support/excerpt.h"

#include "support/fields.h"

namespace {

constexpr int64_t excerpt_limit = 72;

unsigned char closer_of(unsigned char opener) {
  return opener == '(' ? ')' : (opener == '{' ? '}' : ']');
}

// Copies bytes of t while they and the closers of the brackets they open fit
// in the limit, then closes what is still open, innermost first.  Inside
// square brackets only square brackets count.  An opener is taken only when
// it and its closer both fit.  A closer with nothing open (which balanced
// program text never has) is copied like any byte.
str clip_brackets(const str& t, bool wings) {
  dlist<unsigned char> stack;
  int64_t open = 0;
  unsigned char out[excerpt_limit];
  int64_t len = 0;
  const unsigned char* p = str_bytes(t);
  for (int64_t i = 0, n = str_len(t); i < n; ++i) {
    unsigned char c = p[i];
    if (len + open == excerpt_limit) break;
    if (open && stack.back() == '[') {
      if (c == '[') {
        if (len + open == excerpt_limit - 1) break;
        stack.push_back(c);
        ++open;
      } else if (c == ']') {
        stack.pop_back();
        --open;
      }
    } else {
      bool opener = c == '(' || c == '[' || (wings && c == '{');
      bool closer = c == ')' || (wings && c == '}');
      if (opener) {
        if (len + open == excerpt_limit - 1) break;
        stack.push_back(c);
        ++open;
      } else if (closer && open) {
        stack.pop_back();
        --open;
      }
    }
    out[len++] = c;
  }
  str result = str_sized(len + open);
  unsigned char* r = str_data_mut(result);
  for (int64_t i = 0; i < len; ++i) r[i] = out[i];
  while (open) {
    r[len++] = closer_of(stack.back());
    stack.pop_back();
    --open;
  }
  return result;
}

bool needs_escape(unsigned c) { return c == '[' || c == ']' || c == 127 || c < 32 || c >= 128; }

}  // namespace

str clip_text(str t) {
  int64_t n = str_len(t);
  if (n == 5) return str_cat(t, str_from_text(" \""));
  if (n <= excerpt_limit) return t;
  return str_cat(str_sub(t, 0, excerpt_limit - 3), str_from_text("..."));
}

str clip_balanced(str t) { return clip_brackets(t, true); }

str clip_balanced_no_wings(str t) { return clip_brackets(t, false); }

str escape_text(str t) {
  static const char hex[] = "0123456789ABCDEF";
  const unsigned char* p = str_bytes(t);
  int64_t n = str_len(t), size = n;
  for (int64_t i = 0; i < n; ++i)
    if (needs_escape(p[i])) size += 3;
  str result = str_sized(size);
  unsigned char* r = str_data_mut(result);
  for (int64_t i = 0; i < n; ++i) {
    unsigned c = p[i];
    if (!needs_escape(c)) {
      *r++ = static_cast<unsigned char>(c);
      continue;
    }
    *r++ = '[';
    *r++ = static_cast<unsigned char>(hex[c >> 4]);
    *r++ = static_cast<unsigned char>(hex[c & 15]);
    *r++ = ']';
  }
  return result;
}
