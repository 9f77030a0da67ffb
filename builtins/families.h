// The families of built-in handlers, each a table of (name, handler) rows
// ending in a row whose name is null.
#pragma once
#include "core/registry.h"
