#include "core/values/compare.h"

#include <cstring>
#include <vector>

#include "core/numbers/bits.h"
#include "core/terms/shapes.h"
#include "core/values/cray.h"
#include "core/numbers/dyadic.h"
#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "core/terms/order.h"
#include "core/terms/shared_leaf.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/values/zits.h"

namespace {

// The outcome of comparing two values.  `ne` (not equal) is all that an
// equality question needs; `un` is the unordered pair of a NaN.
enum class ord { lt, eq, gt, ne, un };

ord of_sign(int c) { return c < 0 ? ord::lt : (c > 0 ? ord::gt : ord::eq); }

int post_compare(const value& a, const value& b) {
  post_expect(a);
  post_expect(b);
  return bytes_compare(post_payload(a), post_size(a), post_payload(b), post_size(b));
}

str hint_numeral(const value& v) {
  value_expect_hint(v);
  return cell_is_leaf(v) ? leaf_text(v) : value_numeral(v);
}

// Two numbers of one kind: equal when their numeral texts are, else ordered
// by `less`, on the numerals (a list is made into its numeral once).
// Numeral leaves are compared where they lie, their lengths first: texts
// of different lengths differ without a digit read (or written, as the
// digits of a long result may still wait to be).  `numeral` gives the text
// of any other operand, `leaf_is_own_text` whether a leaf's text is its
// numeral.
ord number_compare(const value& a, const value& b, bool eq_only, bool (*less)(const value&, const value&),
                   str (*numeral)(const value&), bool (*leaf_is_own_text)(const cell*)) {
  if (leaf_is_own_text(a.c) && leaf_is_own_text(b.c)) {
    int64_t na = leaf_size(a.c), nb = leaf_size(b.c);
    if (na == nb && std::memcmp(leaf_bytes(a.c), leaf_bytes(b.c), static_cast<size_t>(na)) == 0) return ord::eq;
    if (eq_only) return ord::ne;
    return less(a, b) ? ord::lt : ord::gt;
  }
  str ta = numeral(a), tb = numeral(b);
  if (str_eq(ta, tb)) return ord::eq;
  if (eq_only) return ord::ne;
  value na = cell_is_leaf(a.c) ? a : leaf_from_str(ta);
  value nb = cell_is_leaf(b.c) ? b : leaf_from_str(tb);
  return less(na, nb) ? ord::lt : ord::gt;
}

// A hint leaf's numeral is its text, whatever it holds; a numb leaf's only
// when it is all digits (value_numeral).
bool hint_leaf_is_own_text(const cell* c) { return cell_is_leaf(c); }
bool numb_leaf_is_own_text(const cell* c) { return leaf_is_numeral(c); }

bool hint_is_less(const value& a, const value& b) { return hint_less(a, b); }
bool numb_is_less(const value& a, const value& b) { return numb_compare(a, b); }

ord real_compare(const value& a, const value& b, bool eq_only) {
  double x = real_value(a), y = real_value(b);
  if (x == y) return ord::eq;
  if (eq_only) return ord::ne;
  if (x < y) return ord::lt;
  if (x > y) return ord::gt;
  return ord::un;  // a NaN
}

// Compares two values that are not both arrays, or records that they are.
ord compare_one(const value& a, const value& b, kind ka, kind kb, bool eq_only) {
  if (ka != kb) return eq_only ? ord::ne : (ka < kb ? ord::lt : ord::gt);
  switch (ka) {
    case kind::post:
      return of_sign(post_compare(a, b));
    case kind::hint:
      return number_compare(a, b, eq_only, hint_is_less, hint_numeral, hint_leaf_is_own_text);
    case kind::numb:
      return number_compare(a, b, eq_only, numb_is_less, value_numeral, numb_leaf_is_own_text);
    case kind::real:
      return real_compare(a, b, eq_only);
    case kind::zits:
      return of_sign(zits_compare(a, b));
    case kind::cray:
    case kind::void_:
      break;
  }
  return of_sign(-value_order(a, b));
}

bool is_equal(ord r) { return r == ord::eq; }

// One array pair under comparison: elements before `next` compared equal.
struct cray_frame {
  value a, b;
  int64_t next, common;
};

// Compares a and b; in an equality question (eq_only) the answer is only
// eq or ne.  Arrays are walked element by element with an explicit stack;
// the first pair that is not equal decides at every level, so it decides
// the whole comparison.  Pairs of one cell are skipped; an empty slot reads
// as a "Z" leaf.
ord compare(const value& a0, const value& b0, bool eq_only) {
  // A value is equal to itself, a real NaN excepted.
  if (a0.c == b0.c && value_kind(a0) != kind::real) return ord::eq;
  std::vector<cray_frame> stack;
  value z;  // the stand-in for empty slots, made when first needed
  value a = a0, b = b0;
  for (;;) {
    kind ka = value_kind(a), kb = value_kind(b);
    if (ka == kind::cray && kb == kind::cray) {
      int64_t na = cray_count(a), nb = cray_count(b);
      if (eq_only && na != nb) return ord::ne;
      int64_t common = na < nb ? na : nb;
      stack.push_back({std::move(a), std::move(b), 0, common});
    } else {
      ord r = compare_one(a, b, ka, kb, eq_only);
      if (!is_equal(r)) return r;
    }
    // The next pair of elements still to compare, or the end.
    for (;;) {
      if (stack.empty()) return ord::eq;
      cray_frame& f = stack.back();
      if (f.next == f.common) {
        int64_t na = cray_count(f.a), nb = cray_count(f.b);
        stack.pop_back();
        if (na != nb) return na < nb ? ord::lt : ord::gt;
        continue;
      }
      cell* ea = cray_slot(f.a.c, f.next);
      cell* eb = cray_slot(f.b.c, f.next);
      ++f.next;
      if (ea == eb) continue;
      if (!ea || !eb) {
        if (!z.c) z = leaf_of_tag(tags::fail);
      }
      a = ea ? value_of(ea) : z;
      b = eb ? value_of(eb) : z;
      break;
    }
  }
}

void answer(value& out, bool yes) { out = leaf_truth(yes); }

bool same(const value& a, const value& b) { return a.c == b.c || is_equal(compare(a, b, true)); }
bool gteq(const value& a, const value& b) {
  ord r = compare(a, b, false);
  return r == ord::eq || r == ord::gt;
}
bool less(const value& a, const value& b) { return compare(a, b, false) == ord::lt; }

}  // namespace

void value_diff(value& out, value a, value b) { answer(out, !same(a, b)); }
void value_same(value& out, value a, value b) { answer(out, same(a, b)); }
void value_gteq(value& out, value a, value b) { answer(out, gteq(a, b)); }
void value_less(value& out, value a, value b) { answer(out, less(a, b)); }

