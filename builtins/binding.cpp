#include "builtins/binding.h"

#include "core/numbers/bits.h"
#include "core/numbers/hint.h"
#include "core/numbers/real.h"
#include "core/terms/kinds.h"
#include "core/terms/shapes.h"
#include "core/values/pointer.h"
#include "core/values/post.h"

// An integer in any of its forms; a bit list that is malformed below its
// first cell is no integer.
bool c_int::accepts(const value& x) { return value_is_hint(x) && value_is_number_list(x); }
c_int c_int::from(const value& x) { return c_int{hint_to_i64(x)}; }

bool c_nat::accepts(const value& x) { return c_int::accepts(x) && hint_is_nonneg(x); }
c_nat c_nat::from(const value& x) { return c_nat{static_cast<uint64_t>(hint_to_i64(x))}; }

bool c_real::accepts(const value& x) { return leaf_tag(x.c) == tags::real; }
c_real c_real::from(const value& x) { return c_real{real_value(x)}; }

bool c_text_kind(const value& x) {
  ::kind k = value_kind(x.c);
  if (k == kind::hint) return c_int::accepts(x);
  return k == kind::post || k == kind::zits;
}

const char* c_text_pointer(value& x, int64_t* size, bool* is_address) {
  *is_address = value_kind(x.c) == kind::hint;
  if (*is_address) {
    *size = -1;
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(c_int::from(x).v));
  }
  const char* p = static_cast<const char*>(value_pointer(x));
  *size = post_is(x) ? post_size(x) : leaf_size(x.c);
  return p;
}

value c_wrap(c_int r) { return hint_from_i64(r.v); }
value c_wrap(c_uint r) { return hint_from_u64(r.v); }
value c_wrap(c_real r) { return real_from_double(r.v); }
value c_wrap(c_bool r) { return leaf_bool(r.v); }
