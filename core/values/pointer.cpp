#include "core/values/pointer.h"

#include "core/terms/annotate.h"
#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "core/values/post.h"
#include "core/values/zits.h"

bool value_has_pointer(const value& v) {
  kind k = value_kind(v);
  return k == kind::hint || k == kind::post || k == kind::zits;
}

void* value_pointer(value& v) {
  switch (value_kind(v)) {
    case kind::hint:
      return reinterpret_cast<void*>(static_cast<uintptr_t>(hint_to_i64(v)));
    case kind::post:
      return const_cast<unsigned char*>(post_payload(v));
    case kind::zits:
      if (!cell_is_leaf(v.c)) v = zits_flatten(v);
      return leaf_bytes(v.c);
    case kind::real:
    case kind::cray:
    case kind::numb:
    case kind::void_:
      break;
  }
  CHECK_B(false);
  return nullptr;
}
