// What the compiler tells the table of compiled code
// (compile_table.cpp), which holds every function compiled until the
// tables are reset and answers which code belongs to which definition or
// lambda (compile.h).
#pragma once

#include "core/machine/code.h"

// A function just compiled: kept with the others, and told to the observer
// (compile.h).
void compile_table_add(vm_code* code);
