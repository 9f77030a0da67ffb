#include "core/terms/program_state.h"

#include <vector>

constinit program_state_storage program_state_global;

namespace {
std::vector<reset_hook>& reset_hooks() {
  static std::vector<reset_hook>* hooks = new std::vector<reset_hook>();
  return *hooks;
}
}  // namespace

void program_reset_hook_add(reset_hook hook) { reset_hooks().push_back(hook); }

void program_state_reset() {
  for (reset_hook hook : reset_hooks()) hook();
  program_state& s = program_state_get();
  s.tables.definitions.clear();
  s.tables.marked_names.clear();
  s.registry.clear();
  s.prelude_snapshot.clear();
  s.generation += 2;
}
