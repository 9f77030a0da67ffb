// The unit tests run without the driver: the built-in families are handed
// to the registry before any test loads a program.
#include "builtins/families.h"

namespace {

const bool installed = (builtins_install(), true);

}  // namespace
