#include "core/values/zits.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

#include "core/numbers/limits.h"
#include "core/terms/annotate.h"
#include "core/terms/shapes.h"
#include "core/values/charnames.h"
#include "core/terms/shared_leaf.h"
#include "support/containers.h"

// ---- bracket names ----------------------------------------------------------

namespace {

// The names of the 256 bytes, read once from the process-wide map; "[" and
// "]" have none.
struct name_table {
  str name[256];
  bool has[256] = {};
};

const name_table& byte_names() {
  static const name_table* table = [] {
    auto* t = new name_table;
    for (int b = 0; b < 256; ++b) {
      strmap_node* n = charnames_get().find(str_of_char(static_cast<unsigned char>(b)));
      if (!n) continue;
      t->name[b] = n->val;
      t->has[b] = true;
    }
    return t;
  }();
  return *table;
}

}  // namespace

int zits_name_byte(const unsigned char* p, int64_t n) {
  // Every name is 12 to 24 bytes of brackets; only such a text is looked up.
  if (n < 12 || n > 24 || p[0] != '[') return -1;
  for (int64_t i = 0; i < n; ++i)
    if (p[i] != '[' && p[i] != ']') return -1;
  strmap_node* f = charnames_get().find(str_from_bytes(p, n));
  if (!f || str_len(f->val) != 1) return -1;
  return str_bytes(f->val)[0];
}

const str& zits_byte_name(unsigned char b) {
  const name_table& t = byte_names();
  CHECK_B(t.has[b]);
  return t.name[b];
}

// ---- texts ------------------------------------------------------------------

namespace {

// Index in the text of n bytes at b where its last element begins.
int64_t last_open(const unsigned char* b, int64_t n) {
  CHECK_B(n >= 2);
  CHECK_B(!(n == 2 && b[0] == '[' && b[1] == ']'));
  int64_t i = n - 2;
  if (b[i] != ']') return i;
  int64_t depth = 1;
  while (depth > 0) {
    CHECK_B(i > 0);  // the text is balanced; never read before its start
    --i;
    if (b[i] == ']') ++depth;
    else if (b[i] == '[') --depth;
  }
  return i;
}

}  // namespace

int64_t zits_text_last_open(str t) { return last_open(str_bytes(t), str_len(t)); }

str zits_text_init(str t) {
  int64_t i = zits_text_last_open(t);
  str out = str_sized(i + 1);
  unsigned char* o = str_data_mut(out);
  std::memcpy(o, str_bytes(t), static_cast<size_t>(i));
  o[i] = ']';
  return out;
}

str zits_text_last(str t) {
  int64_t i = zits_text_last_open(t);
  int64_t n = str_len(t);
  if (n - 1 - i == 1) return zits_byte_name(str_bytes(t)[i]);
  return str_sub(t, i, n - 1 - i);
}

// ---- the joining walk -------------------------------------------------------

namespace {

// The longest bracket name: an element whose text is longer is none.
constexpr int64_t longest_name = 24;

bool is_bracket(unsigned char c) { return c == '[' || c == ']'; }

int64_t bytes_written = 0;

}  // namespace

int64_t zits_bytes_written() { return bytes_written; }

zits_walk::zits_walk(cell* root, zits_reader r) : read(r), next(root) {}

// Appends bytes to the innermost element being written, and notes when it
// can no longer be a byte's name: longer than a name (its text only grows
// from here, as every later element adds a byte at least), or holding a
// byte that is no bracket.  No element around it can then be one either,
// as its text holds this one's.
void zits_walk::write(const unsigned char* p, int64_t n) {
  if (unsettled < starts.size()) {
    int64_t had = base + static_cast<int64_t>(text.size()) - starts.back();
    bool name_still = had + n <= longest_name;
    for (int64_t i = 0; name_still && i < n; ++i) name_still = is_bracket(p[i]);
    if (!name_still) unsettled = starts.size();
  }
  text.append(reinterpret_cast<const char*>(p), static_cast<size_t>(n));
  bytes_written += n;
}

// A pair's second part starts in place of its list's closing bracket.  The
// element around it will be at least this one byte and its "]" longer.
void zits_walk::open_element() {
  if (!text.empty()) text.pop_back();
  int64_t at = base + static_cast<int64_t>(text.size());
  if (unsettled < starts.size() && at - starts.back() + 2 > longest_name) unsettled = starts.size();
  starts.push_back(at);
}

// The innermost element has ended: a byte's name is rewritten as the byte
// (only an element that may still be one is looked up), and the list's
// closing bracket goes back.
void zits_walk::close_element() {
  bool may_be_name = unsettled < starts.size();
  size_t from = static_cast<size_t>(starts.back() - base);
  starts.pop_back();
  if (unsettled > starts.size()) unsettled = starts.size();
  if (may_be_name) {
    int b = zits_name_byte(reinterpret_cast<const unsigned char*>(text.data()) + from,
                           static_cast<int64_t>(text.size() - from));
    if (b >= 0) {
      text.resize(from);
      auto byte = static_cast<unsigned char>(b);
      write(&byte, 1);
    }
  }
  static const unsigned char close = ']';
  write(&close, 1);
}

bool zits_walk::step(int64_t piece) {
  if (done || failed) return false;
  if (piece_left) {
    int64_t n = std::min(piece, piece_left);
    write(piece_bytes, n);
    piece_bytes += n;
    piece_left -= n;
    return true;
  }
  if (next) {
    zits_part p = read(next);
    next = nullptr;
    while (p.kind == zits_part_kind::pair) {
      pairs.push_back(reinterpret_cast<uintptr_t>(p.second));
      p = read(p.first);
    }
    if (p.kind == zits_part_kind::fail) {
      failed = true;
      return false;
    }
    piece_bytes = p.bytes;
    piece_left = p.size;
    return true;
  }
  // A text has been written: the innermost waiting pair goes on.
  if (pairs.empty()) {
    done = true;
    return false;
  }
  uintptr_t top = pairs.back();
  if (top & 1) {
    pairs.pop_back();
    close_element();
    return true;
  }
  pairs.back() = top | 1;  // cells are at least 8-byte aligned
  open_element();
  next = reinterpret_cast<cell*>(top);
  return true;
}

bool zits_walk::finish() {
  while (step(INT64_MAX)) {
  }
  return !failed;
}

// The last byte may be a closing bracket that the next element replaces.
int64_t zits_walk::settled() const {
  int64_t end = base + static_cast<int64_t>(text.size());
  if (done) return end;
  end -= 1;
  if (unsettled < starts.size()) end = std::min(end, starts[unsettled]);
  return std::max(end, base);
}

void zits_walk::drop(int64_t upto) {
  CHECK_B(upto >= base && upto <= settled());
  text.erase(0, static_cast<size_t>(upto - base));
  base = upto;
}

bool zits_join(cell* root, zits_reader read, std::string& out) {
  zits_walk w(root, read);
  w.text.swap(out);
  bool ok = w.finish();
  out.swap(w.text);
  return ok;
}

// ---- values -----------------------------------------------------------------

namespace {

zits_part read_zits(cell* c) {
  if (cell_is_leaf(c)) return {zits_part_kind::text, leaf_bytes(c), leaf_size(c), nullptr, nullptr};
  return {zits_part_kind::pair, nullptr, 0, cell_left(c), cell_right(c)};
}

// The flattened text of bracket data with its outer brackets.
std::string flat_text(const value& v) {
  std::string out;
  // The sum of the leaves' sizes bounds the text (names of bytes fold into
  // a byte): reserved at once, the text takes no room to spare, which a
  // string that doubles would.
  out.reserve(static_cast<size_t>(zits_size(v)));
  zits_join(v.c, read_zits, out);
  return out;
}

value leaf_of(const std::string& s) { return leaf_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

}  // namespace

bool zits_text_balances(const unsigned char* p, int64_t n) {
  int64_t depth = 0;
  for (int64_t i = 0; i < n; ++i) {
    if (p[i] == '[') ++depth;
    else if (p[i] == ']' && --depth < 0) return false;
  }
  return depth == 0;
}

namespace {
int bracket_weight(unsigned char c) { return c == '[' ? 1 : c == ']' ? -1 : 0; }

// The weight of w bytes, and in *low the lowest running weight (0 at most).
int64_t bracket_run(const unsigned char* p, int64_t w, int64_t* low) {
  int64_t sum = 0;
  *low = 0;
  for (int64_t i = 0; i < w; ++i) {
    sum += bracket_weight(p[i]);
    if (sum < *low) *low = sum;
  }
  return sum;
}
}  // namespace

bool zits_store_balances(const unsigned char* t, int64_t at, const unsigned char* b, int64_t w) {
  int64_t old_low, new_low;
  if (bracket_run(t + at, w, &old_low) != bracket_run(b, w, &new_low)) return false;
  // The depth before the run is at least -old_low, as t balances.
  if (new_low >= old_low) return true;
  int64_t lowest;
  return bracket_run(t, at, &lowest) + new_low >= 0;
}

value zits_from_two(const void* a, int64_t na, const void* b, int64_t nb) {
  int64_t n = na + nb;
  cell* c = cell_leaf_alloc(n + 2, tags::bracket);
  unsigned char* t = leaf_bytes(c);
  if (na) std::memcpy(t + 1, a, static_cast<size_t>(na));
  if (nb) std::memcpy(t + 1 + na, b, static_cast<size_t>(nb));
  t[n + 1] = ']';
  cell_leaf_finish(c, n + 2);
  bytes_written += n;
  return value_of(c);
}

value zits_append(value z, const void* b, int64_t nb) {
  CHECK_B(cell_is_leaf(z.c) && leaf_tag(z.c) == tags::bracket);
  int64_t had = leaf_size(z.c);
  int64_t n = had + nb;
  if (!size_fits(n - 2, sequence_byte_limit)) return leaf_of_tag(tags::fail);
  // The text and its NUL; no room to spare for empty data joined once.
  cell* c = cell_leaf_grow(z.c, had - 1, n + 1, sequence_byte_limit + 16, had != 2);
  unsigned char* t = leaf_raw_bytes(c);
  if (nb) std::memcpy(t + had - 1, b, static_cast<size_t>(nb));
  t[n - 1] = ']';
  t[n] = 0;
  cell_leaf_finish(c, n);
  bytes_written += (c != z.c ? had - 2 : 0) + nb;
  return c == z.c ? z : value_of(c);
}

value zits_make_bytes(const void* body, int64_t n) { return zits_from_two(body, n, nullptr, 0); }

value zits_make(str s) { return zits_make_bytes(str_bytes(s), str_len(s)); }

bool zits_is_empty(const value& v) {
  value_expect_zits(v);
  return leaf_is(v.c, "[]");
}

// A leaf's parts are cut from its text where it lies.
value zits_left(value v) {
  CHECK_B(!zits_is_empty(v));
  if (!cell_is_leaf(v.c)) return value_left(v);
  const unsigned char* t = leaf_bytes(v.c);
  return zits_make_bytes(t + 1, last_open(t, leaf_size(v.c)) - 1);
}

value zits_rght(value v) {
  CHECK_B(!zits_is_empty(v));
  if (!cell_is_leaf(v.c)) return value_right(v);
  const unsigned char* t = leaf_bytes(v.c);
  int64_t n = leaf_size(v.c), i = last_open(t, n);
  if (n - 1 - i == 1) return leaf_from_str(zits_byte_name(t[i]));
  return leaf_from_bytes(t + i, n - 1 - i);
}

value zits_flatten(value v) {
  value_expect_zits(v);
  if (cell_is_leaf(v.c)) return v;
  return leaf_of(flat_text(v));
}

str zits_text(const value& v) {
  value_expect_zits(v);
  if (cell_is_leaf(v.c)) {
    int64_t n = leaf_size(v.c);
    bytes_written += n - 2;
    return str_from_bytes(leaf_bytes(v.c) + 1, n - 2);
  }
  std::string t = flat_text(v);
  return str_from_bytes(t.data() + 1, static_cast<int64_t>(t.size()) - 2);
}

namespace {

// The flattened text of bracket data without its outer brackets, read a
// piece at a time: a leaf's text where it lies, data made of parts as far
// as its walk has joined it, in pieces that double from a few bytes, so
// that a comparison that the first bytes decide joins only those.
struct body_reader {
  const unsigned char* whole = nullptr;  // a leaf's text
  int64_t whole_size = 0;
  std::optional<zits_walk> walk;
  int64_t at = 1;  // the next byte of the text (with its brackets) to read
  int64_t piece = 16;

  explicit body_reader(const value& v) {
    if (cell_is_leaf(v.c)) {
      whole = leaf_bytes(v.c);
      whole_size = leaf_size(v.c);
    } else {
      walk.emplace(v.c, read_zits);
    }
  }

  // The bytes ready from `at` on in *p, the closing bracket left out: none
  // only at the end.
  int64_t ready(const unsigned char** p) {
    if (whole) {
      *p = whole + at;
      return whole_size - 1 - at;
    }
    for (;;) {
      int64_t end = walk->settled() - (walk->done ? 1 : 0);
      if (end > at) {
        *p = reinterpret_cast<const unsigned char*>(walk->text.data()) + (at - walk->base);
        return end - at;
      }
      if (!walk->step(piece)) return 0;
      piece = std::min(2 * piece, int64_t(1) << 16);
    }
  }

  // Takes n bytes; the walk's text forgets those taken once they are many.
  void take(int64_t n) {
    at += n;
    if (walk && at - walk->base > (int64_t(1) << 16)) walk->drop(at);
  }
};

}  // namespace

int zits_compare(const value& a, const value& b) {
  value_expect_zits(a);
  value_expect_zits(b);
  if (cell_is_leaf(a.c) && cell_is_leaf(b.c))
    return bytes_compare(leaf_bytes(a.c) + 1, leaf_size(a.c) - 2, leaf_bytes(b.c) + 1, leaf_size(b.c) - 2);
  body_reader ra(a), rb(b);
  for (;;) {
    const unsigned char *pa, *pb;
    int64_t na = ra.ready(&pa), nb = rb.ready(&pb);
    if (na == 0 || nb == 0) return (na != 0) - (nb != 0);
    int64_t n = std::min(na, nb);
    if (int c = std::memcmp(pa, pb, static_cast<size_t>(n))) return c;
    ra.take(n);
    rb.take(n);
  }
}

namespace {
// The flattened text of bracket data: a leaf's own bytes, or the joined
// text of a data pair, held here.
struct flat_view {
  std::string owned;
  const unsigned char* bytes;
  int64_t size;
  explicit flat_view(const value& v) {
    if (cell_is_leaf(v.c)) {
      bytes = leaf_bytes(v.c);
      size = leaf_size(v.c);
    } else {
      owned = flat_text(v);
      bytes = reinterpret_cast<const unsigned char*>(owned.data());
      size = static_cast<int64_t>(owned.size());
    }
  }
};
}  // namespace

// The J tree follows the elements of the flattened text: every group opens
// a list that starts as "K", every finished element e turns the list l
// into ((J l) e), and a bare byte is read as the brackets of its name.
value zits_to_jtree(value v) {
  value_expect_zits(v);
  flat_view fv(v);
  const unsigned char* t = fv.bytes;
  int64_t n = fv.size;
  shared_leaf j(tags::list), k(tags::yes);
  std::vector<value> lists;
  value result;
  auto bracket = [&](unsigned char b) {
    if (b == '[') {
      lists.push_back(k.get());
      return;
    }
    CHECK_B(!lists.empty());  // the text is balanced
    value e = std::move(lists.back());
    lists.pop_back();
    if (lists.empty()) result = std::move(e);
    else lists.back() = apply2(j.get(), std::move(lists.back()), std::move(e));
  };
  for (int64_t i = 0; i < n; ++i) {
    unsigned char b = t[i];
    if (b == '[' || b == ']') {
      bracket(b);
      continue;
    }
    const str& name = zits_byte_name(b);
    for (int64_t q = 0; q < str_len(name); ++q) bracket(str_bytes(name)[q]);
  }
  CHECK_B(result.c != nullptr && lists.empty());
  return result;
}

namespace {

// Packs the flattened text t of n bytes.  close[i] is the index of the
// bracket that closes the "[" at i.
struct packer {
  const unsigned char* t;
  std::vector<int64_t> close;

  packer(const unsigned char* text, int64_t n) : t(text), close(static_cast<size_t>(n), -1) {
    std::vector<int64_t> open;
    for (int64_t i = 0; i < n; ++i) {
      if (t[i] == '[') {
        open.push_back(i);
      } else if (t[i] == ']') {
        CHECK_B(!open.empty());
        close[static_cast<size_t>(open.back())] = i;
        open.pop_back();
      }
    }
  }

  int64_t element_end(int64_t p) const { return t[p] == '[' ? close[static_cast<size_t>(p)] + 1 : p + 1; }
  bool element_is_name(int64_t p, int64_t end) const { return t[p] != '[' || zits_name_byte(t + p, end - p) >= 0; }

  // Index just past the last element of the group [s, e] that is a byte's
  // name; s + 1 when there is none.
  int64_t cut(int64_t s, int64_t e) const {
    int64_t c = s + 1;
    for (int64_t p = s + 1; p < e;) {
      int64_t q = element_end(p);
      if (element_is_name(p, q)) c = q;
      p = q;
    }
    return c;
  }

  struct frame {
    int64_t end;   // index of the group's closing bracket
    int64_t next;  // next element still to append
    value acc;
  };

  frame open_group(int64_t s, int64_t e) const {
    int64_t c = cut(s, e);
    return frame{e, c, zits_make_bytes(t + s + 1, c - s - 1)};
  }

  value pack(int64_t s, int64_t e) const {
    std::vector<frame> stack;
    stack.push_back(open_group(s, e));
    for (;;) {
      frame& f = stack.back();
      if (f.next < f.end) {
        int64_t p = f.next;
        int64_t q = close[static_cast<size_t>(p)];
        f.next = q + 1;
        stack.push_back(open_group(p, q));
        continue;
      }
      value done = std::move(f.acc);
      stack.pop_back();
      if (stack.empty()) return done;
      stack.back().acc = app_make(std::move(stack.back().acc), std::move(done));
    }
  }
};

}  // namespace

value zits_pack(value v) {
  if (zits_is_empty(v)) return leaf_from_cstr("[]");
  flat_view fv(v);
  std::string& flat = fv.owned;
  const unsigned char* t = fv.bytes;
  int64_t n = fv.size;
  packer pk(t, n);
  // Data whose last element is a byte's name stays whole.
  if (pk.cut(0, n - 1) == n - 1) return cell_is_leaf(v.c) ? v : leaf_of(flat);
  return pk.pack(0, n - 1);
}

int64_t zits_size(const value& v) {
  value_expect_zits(v);
  int64_t total = 0;
  std::vector<cell*> stack{v.c};
  while (!stack.empty()) {
    cell* c = stack.back();
    stack.pop_back();
    uint64_t f = cell_field(c);
    if (f >= 2) {
      total += static_cast<int64_t>(f);
    } else if (cell_is_leaf(c)) {
      total += leaf_size(c);
    } else {
      stack.push_back(cell_right(c));
      stack.push_back(cell_left(c));
    }
  }
  return total;
}
