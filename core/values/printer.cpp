#include "core/values/printer.h"

#include <cstring>
#include <vector>

#include "core/terms/shapes.h"
#include "core/values/cray.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "support/pod_stack.h"
#include "support/rope.h"

namespace {

// ---- shapes of texts ----------------------------------------------------------
//
// Which rule joins two texts depends on a few facts about them, and these
// facts of a joined text follow from those of its pieces.  So the first
// walk computes only these facts, and the texts are written once at the end.

enum : unsigned char { class_m = 0, class_l = 1, class_n = 2 };

unsigned char byte_class(unsigned char b) {
  if (b == '_' || (b >= 'a' && b <= 'z')) return class_l;
  if (b >= '0' && b <= '9') return class_n;
  return class_m;
}

int bracket_step(unsigned char b) { return b == '[' ? 1 : (b == ']' ? -1 : 0); }

constexpr int64_t no_low = INT64_MAX / 4;

struct shape {
  int64_t len = 0;
  int64_t depth = 0;   // "[" minus "]" over the whole text
  int64_t low = no_low;  // least depth after a proper non-empty prefix
  unsigned char first = 0, second = 0, last = 0;
  bool uniform = true;  // every byte is of the first byte's class
};

// Least depth after any non-empty prefix, the whole text included.
int64_t low_all(const shape& s) {
  if (s.len == 0) return no_low;
  return s.low < s.depth ? s.low : s.depth;
}

shape shape_of(const unsigned char* p, int64_t n) {
  shape s;
  s.len = n;
  if (n == 0) return s;
  s.first = p[0];
  s.second = n >= 2 ? p[1] : 0;
  s.last = p[n - 1];
  unsigned char c0 = byte_class(p[0]);
  for (int64_t i = 0; i < n; ++i) {
    if (i > 0 && s.depth < s.low) s.low = s.depth;
    s.depth += bracket_step(p[i]);
    if (byte_class(p[i]) != c0) s.uniform = false;
  }
  return s;
}

shape shape_of_text(const char* t) { return shape_of(reinterpret_cast<const unsigned char*>(t), std::strlen(t)); }

shape cat(const shape& x, const shape& y) {
  if (x.len == 0) return y;
  if (y.len == 0) return x;
  shape r;
  r.len = x.len + y.len;
  r.depth = x.depth + y.depth;
  int64_t after = y.low == no_low ? no_low : x.depth + y.low;
  int64_t before = low_all(x);
  r.low = before < after ? before : after;
  r.first = x.first;
  r.second = x.len >= 2 ? x.second : y.first;
  r.last = y.last;
  r.uniform = x.uniform && y.uniform && byte_class(x.first) == byte_class(y.first);
  return r;
}

// x without its last byte, as the first piece of a longer text: its first
// bytes and its prefix depths, which is all that cat reads of a first piece.
shape drop_last(const shape& x) {
  shape r = x;
  r.len = x.len - 1;
  r.depth = x.depth - bracket_step(x.last);
  r.second = r.len >= 2 ? x.second : 0;
  return r;
}

// B is exactly one bracket group: "[" and its matching "]" at the end.
bool one_group(const shape& b) { return b.len >= 2 && b.first == '[' && b.depth == 0 && b.low >= 1; }

enum : unsigned char { join_chain, join_glue, join_paren };

unsigned char choose_join(const shape& a, const shape& b) {
  if (a.len >= 1 && a.first == '(' && a.second != ')') return join_chain;
  if (b.len == 0) return join_glue;
  if (one_group(b)) return join_glue;
  unsigned char c0 = byte_class(b.first);
  if (b.len >= 2 && (c0 == class_m || !b.uniform)) return join_paren;
  if (a.len >= 1 && c0 != class_m && byte_class(a.last) == c0) return join_paren;
  return join_glue;
}

const shape space = shape_of_text(" ");
const shape close_paren = shape_of_text(")");
const shape open_paren = shape_of_text("(");

shape joined(const shape& a, const shape& b, unsigned char how) {
  switch (how) {
    case join_chain:
      return cat(cat(cat(drop_last(a), space), b), close_paren);
    case join_paren:
      return cat(cat(cat(cat(open_paren, a), space), b), close_paren);
    default:
      return cat(a, b);
  }
}

// "(/ " once per element, then "cray".
shape array_prefix(int64_t n) {
  shape cray = shape_of_text("cray");
  if (n == 0) return cray;
  shape r;
  r.len = 3 * n;
  r.depth = 0;
  r.low = 0;
  r.first = '(';
  r.second = '/';
  r.last = ' ';
  r.uniform = false;
  return cat(r, cray);
}

// ---- leaves -------------------------------------------------------------------

// The text of a leaf that is not an array; null stands for an empty array
// slot, which prints as "Z".
struct leaf_print {
  const unsigned char* bytes;
  int64_t size;
  str owned;
};

str post_print(const cell* c) {
  value p = value_of(const_cast<cell*>(c));
  int64_t n = post_size(p);
  const unsigned char* s = post_payload(p);
  int64_t extra = 0;
  for (int64_t i = 0; i < n; ++i) extra += (s[i] == '\n' || s[i] == '[' || s[i] == ']') ? 2 : 0;
  str out = str_sized(6 + n + extra);
  unsigned char* o = str_data_mut(out);
  std::memcpy(o, "cape[", 5);
  int64_t k = 5;
  for (int64_t i = 0; i < n; ++i) {
    unsigned char b = s[i];
    unsigned char esc = b == '\n' ? 'p' : (b == '[' ? 'q' : (b == ']' ? 'r' : 0));
    if (!esc) {
      o[k++] = b;
      continue;
    }
    o[k++] = '[';
    o[k++] = esc;
    o[k++] = ']';
  }
  o[k] = ']';
  return out;
}

str real_print(const cell* c) {
  value r = value_of(const_cast<cell*>(c));
  str out = str_from_text("real[");
  str_append(out, double_text(real_value(r)));
  str_append(out, str_from_text("]"));
  return out;
}

leaf_print print_leaf(const cell* c) {
  static const unsigned char z[] = "Z";
  static const unsigned char unit[] = "()";
  if (!c) return {z, 1, str()};
  unsigned t = leaf_raw_bytes(c)[0];
  if (t == tags::memo || t == tags::raised) return {unit, 2, str()};
  str owned;
  if (t == tags::real) owned = real_print(c);
  else if (t == tags::post) owned = post_print(c);
  else return {leaf_bytes(c), leaf_size(c), str()};
  return {str_bytes(owned), str_len(owned), owned};
}

shape leaf_shape(const cell* c) {
  leaf_print p = print_leaf(c);
  return shape_of(p.bytes, p.size);
}

// ---- the two walks ------------------------------------------------------------

// Applications and arrays have children; every other leaf (and an empty
// slot) is printed on its own.
bool has_children(const cell* c) { return c && (!cell_is_leaf(c) || leaf_raw_bytes(c)[0] == tags::cray); }

struct frame {
  const cell* c;
  int64_t next;  // children done so far; in the writing walk the low byte
                 // of an application's frame holds its join
};

// First walk, children last to first: the shape of every text, and the join
// chosen for every application in the order the applications finish.  That
// order, read backwards, is the order in which the writing walk (children
// first to last) meets the applications.  Pending shapes wait on `done`.
shape measure(const cell* root, std::vector<unsigned char>& joins) {
  pod_stack<frame> stack;
  pod_stack<shape> done;
  auto visit = [&](const cell* c) {
    if (has_children(c)) {
      stack.push_back({c, 0});
      if (cell_is_leaf(c)) done.push_back(shape());  // the array's elements so far
    } else {
      done.push_back(leaf_shape(c));
    }
  };
  visit(root);
  while (!stack.empty()) {
    frame& f = stack.back();
    const cell* c = f.c;
    if (!cell_is_leaf(c)) {
      if (f.next < 2) {
        ++f.next;
        visit(f.next == 1 ? cell_right(c) : cell_left(c));
        continue;
      }
      stack.pop_back();
      shape a = done.back();
      done.pop_back();
      shape b = done.back();
      done.pop_back();
      unsigned char how = choose_join(a, b);
      joins.push_back(how);
      done.push_back(joined(a, b, how));
      continue;
    }
    int64_t n = static_cast<int64_t>(cell_field(c));
    if (f.next > 0) {
      // Element n - next is done: " " + element + ")" goes in front of the
      // later elements.
      shape e = done.back();
      done.pop_back();
      done.back() = cat(cat(cat(space, e), close_paren), done.back());
    }
    if (f.next < n) {
      ++f.next;
      visit(cray_slot(c, n - f.next));
      continue;
    }
    stack.pop_back();
    done.back() = cat(array_prefix(n), done.back());
  }
  return done.back();
}

struct writer {
  unsigned char* out;
  int64_t pos = 0;
  void put(const unsigned char* p, int64_t n) {
    if (n) std::memcpy(out + pos, p, static_cast<size_t>(n));
    pos += n;
  }
  void put(const char* t) { put(reinterpret_cast<const unsigned char*>(t), static_cast<int64_t>(std::strlen(t))); }
};

// Second walk, children first to last, writing every text in place.
void write_text(const cell* root, const std::vector<unsigned char>& joins, writer& w) {
  size_t next_join = joins.size();
  pod_stack<frame> stack;
  auto visit = [&](const cell* c) {
    if (!has_children(c)) {
      leaf_print p = print_leaf(c);
      w.put(p.bytes, p.size);
      return;
    }
    if (cell_is_leaf(c)) {
      int64_t n = static_cast<int64_t>(cell_field(c));
      for (int64_t i = 0; i < n; ++i) w.put("(/ ");
      w.put("cray");
      stack.push_back({c, 0});
      return;
    }
    CHECK_B(next_join > 0);
    unsigned char how = joins[--next_join];
    if (how == join_paren) w.put("(");
    stack.push_back({c, how});
  };
  visit(root);
  while (!stack.empty()) {
    frame& f = stack.back();
    const cell* c = f.c;
    if (!cell_is_leaf(c)) {
      unsigned char how = static_cast<unsigned char>(f.next & 0xff);
      int64_t step = f.next >> 8;
      f.next += 256;
      if (step == 0) {
        visit(cell_left(c));
      } else if (step == 1) {
        if (how == join_chain) --w.pos;  // the ")" that closes A
        if (how != join_glue) w.put(" ");
        visit(cell_right(c));
      } else {
        if (how != join_glue) w.put(")");
        stack.pop_back();
      }
      continue;
    }
    int64_t n = static_cast<int64_t>(cell_field(c));
    if (f.next > 0) w.put(")");
    if (f.next < n) {
      w.put(" ");
      visit(cray_slot(c, f.next++));
      continue;
    }
    stack.pop_back();
  }
}

}  // namespace

str value_show(const value& v) {
  std::vector<unsigned char> joins;
  shape s = measure(v.c, joins);
  str out = str_sized(s.len);
  writer w{str_data_mut(out)};
  write_text(v.c, joins, w);
  CHECK_B(w.pos == s.len);
  return out;
}

str cray_to_zits(const value& v) {
  cray_expect(v);
  rope_builder out;
  struct level {
    value array;
    int64_t next;
  };
  std::vector<level> stack;
  out.add_text("[");
  stack.push_back({v, 0});
  while (!stack.empty()) {
    level& top = stack.back();
    if (top.next == cray_count(top.array)) {
      out.add_text("]");
      stack.pop_back();
      continue;
    }
    value e = cray_get(top.array, top.next++);
    if (cray_is(e)) {
      out.add_text("[");
      stack.push_back({std::move(e), 0});
      continue;
    }
    out.add_text("[\"");
    out.add(value_show(std::move(e)));
    out.add_text("]");
  }
  return out.take();
}
