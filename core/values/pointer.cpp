#include "core/values/pointer.h"

#include "core/terms/annotate.h"
#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "core/values/post.h"
#include "core/values/zits.h"

bool value_has_pointer(const value& v) {
  char k = value_kind(v);
  return k == 'i' || k == 'a' || k == 'u';
}

void* value_pointer(value& v) {
  switch (value_kind(v)) {
    case 'i':
      return reinterpret_cast<void*>(static_cast<uintptr_t>(hint_to_i64(v)));
    case 'a':
      return const_cast<unsigned char*>(post_payload(v));
    case 'u':
      if (!cell_is_leaf(v.c)) v = zits_flatten(v);
      return leaf_bytes(v.c);
    default:
      CHECK_B(false);
      return nullptr;
  }
}
