#include "core/terms/registry.h"

#include "core/terms/definitions.h"

namespace {

// The families are the built-ins' library's, fixed for the whole process
// (not program state).
const builtin_row* const* provided = nullptr;
const builtin_row* const* provided_outside = nullptr;
// Set for good once a stream holds a buffer of the program's (the stream
// outlives any one program).
bool stream_buffers_lent = false;

bool reaches_outside(const builtin_row* family) {
  for (const builtin_row* const* f = provided_outside; f && *f; ++f)
    if (*f == family) return true;
  return false;
}

builtinmap& registry() { return program_state_get().registry; }

}  // namespace

void builtins_provide(const builtin_row* const* families, const builtin_row* const* outside) {
  provided = families;
  provided_outside = outside;
}

builtinmap& builtins_get() {
  builtinmap& m = registry();
  if (m.root) return m;
  CHECK_B(provided != nullptr);
  for (const builtin_row* const* family = provided; *family; ++family) {
    bool outside = reaches_outside(*family);
    for (const builtin_row* r = *family; r->name; ++r) {
      builtin& b = m.at(str_from_text(r->name));
      CHECK_B(b.fn == nullptr);
      b.arity = r->arity;
      b.fn = r->fn;
      bool apart = outside || r->writes;
      b.direct = apart ? nullptr : r->direct;
      b.direct_apart = apart ? r->direct : nullptr;
      b.direct_of = r->direct ? r->fn : nullptr;
      b.outside = outside;
      b.writes = r->writes;
    }
  }
  return m;
}

void builtins_clear() {
  registry().clear();
  definitions_touch();
}

void builtins_stream_buffer_lent() { stream_buffers_lent = true; }

bool builtins_stream_buffers_lent() { return stream_buffers_lent; }
