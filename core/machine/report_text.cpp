#include "core/machine/report_text.h"

#include "core/terms/shapes.h"
#include "support/rope.h"

str report_text(report r) {
  rope_builder b;
  b.add_text("['");
  for (const str* f : {&r.say, &r.type, &r.vip, &r.tip, &r.way}) {
    b.add_text("[\"");
    b.add(*f);
    b.add_text("]");
  }
  b.add_text("]");
  return b.take();
}

namespace {

// The position of the ']' that closes the '[' at i, counting only square
// brackets; the end of the text when it is not closed.  A position that
// holds no '[' is answered with itself (the end of the text beyond it).
int64_t closing_of(const str& t, int64_t i) {
  int64_t n = str_len(t);
  if (i >= n) return n;
  const unsigned char* b = str_bytes(t);
  if (b[i] != '[') return i;
  int64_t depth = 0;
  for (int64_t p = i; p < n; ++p) {
    if (b[p] == '[') ++depth;
    else if (b[p] == ']' && --depth == 0) return p;
  }
  return n;
}

str slice(const str& t, int64_t from, int64_t to) {
  int64_t n = str_len(t);
  if (to > n) to = n;
  if (from >= to) return str();
  return str_sub(t, from, to - from);
}

}  // namespace

report report_parse(str text) {
  report r = report_make();
  int64_t end = closing_of(text, 2);
  r.say = slice(text, 4, end);
  for (str* f : {&r.type, &r.vip, &r.tip, &r.way}) {
    int64_t open = end + 1;
    int64_t close = closing_of(text, open);
    *f = slice(text, open + 2, close);
    end = close;
  }
  return r;
}

void report_parse(report* out, str text) { *out = report_parse(std::move(text)); }

value report_value(report r) { return apply1(leaf_of_tag(tags::raised), leaf_from_str(report_text(std::move(r)))); }

report report_copy(const report& r) { return r; }
