#include <cstring>

#include "core/terms/annotate.h"
#include "core/terms/shapes.h"
#include "core/terms/shared_leaf.h"
#include "core/numbers/bits.h"
#include "core/values/cray.h"
#include "core/numbers/hint.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/machine/reduce.h"
#include "core/values/zits.h"


// An array applied to "Z" is its list of elements; the empty array applied
// to a count makes an array of that many empty slots; any other array
// applied to an index tells whether that slot holds an element.
value reduce_array_head(const value& d, const value& a) {
  if (leaf_is_fail(a.c)) return cray_to_list(d);
  int64_t n = static_cast<int64_t>(cell_field(d.c));
  if (n == 0) {
    if (!value_is_natural(a) || !value_is_number_list(a)) return leaf_failure();
    uint64_t m = hint_to_u64(a);
    if (m > cray_max_count) return leaf_failure();
    return cray_make_empty(static_cast<int64_t>(m));
  }
  if (!value_is_hint(a) || !value_is_number_list(a)) return leaf_failure();
  return reduce_array_index(d.c, hint_to_i64(a));
}

value reduce_array_index(const cell* d, int64_t i) {
  int64_t n = static_cast<int64_t>(cell_field(d));
  if (i < 0) i += n;
  if (i < 0 || i >= n) return leaf_failure();
  return leaf_truth(cray_slot(d, i) != nullptr);
}

// A numeral behaves as the list cell of its bits: the pair of its first bit
// and the number made of the rest.
value reduce_numeral_head(const value& d) {
  return apply2(leaf_of_tag(tags::pair), numeral_leaf_head(d.c), numeral_leaf_tail(d.c));
}

value reduce_zits_head(const value& d, const value& a) {
  if (zits_is_empty(d)) return apply2(a, apply1(leaf_of_tag(tags::rebuild), leaf_of_tag(tags::list)), leaf_of_tag(tags::yes));
  if (leaf_has_tag(a.c, tags::split))
    return apply2(leaf_of_tag(tags::pair), leaf_of_tag(tags::no), apply2(leaf_of_tag(tags::pair), zits_left(d), zits_rght(d)));
  return apply2(a, apply1(leaf_of_tag(tags::rebuild), leaf_of_tag(tags::list)), zits_to_jtree(d));
}

value reduce_post_head(const value& d) {
  int64_t s = post_size(d);
  if (s == 0) return leaf_of_tag(tags::fail);
  if (s == 1) return post_byte(d);
  return apply2(leaf_of_tag(tags::pair), post_left(d), post_right(d));
}

value reduce_real_head(const value& d, const value& a) { return apply1(real_to_word(d), a); }
