// The run driver: links the loaded program, applies its main expression to
// the argument address, evaluates it and classifies the final value.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "support/report.h"

// Type "check" means the run produced an integer, now stored under "".
report run_program(int64_t argument_address);
void run_program(report* out, int64_t argument_address);
value run_take_result();
void run_clear_definitions();
// The value with every application ((todo a) b) replaced by the leaf "Z".
value value_cut_todo(value v);
// What a final value means: nothing wrong ("check") for an integer;
// otherwise a cycle, a raised error or a value that is not an integer.
report run_classify(const value& result, report link_report);
