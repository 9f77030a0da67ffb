#include "core/terms/registry.h"

#include "core/terms/definitions.h"

namespace {

// The families are the built-ins' library's, fixed for the whole process
// (not program state).
const builtin_row* const* provided = nullptr;

builtinmap& registry() { return program_state_get().registry; }

}  // namespace

void builtins_provide(const builtin_row* const* families) { provided = families; }

builtinmap& builtins_get() {
  builtinmap& m = registry();
  if (m.root) return m;
  CHECK_B(provided != nullptr);
  for (const builtin_row* const* family = provided; *family; ++family)
    for (const builtin_row* r = *family; r->name; ++r) {
      builtin& b = m.at(str_from_text(r->name));
      CHECK_B(b.fn == nullptr);
      b.arity = r->arity;
      b.fn = r->fn;
      b.direct = r->direct;
      b.direct_of = r->direct ? r->fn : nullptr;
    }
  return m;
}

void builtins_clear() {
  registry().clear();
  definitions_touch();
}
