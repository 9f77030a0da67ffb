// Test helper: a program loaded, linked and run on one machine, and what it
// gave as one text, so that tests can compare the two machines.
#pragma once
#include <string>

#include "core/machine/vm.h"
#include "core/reader/prelude.h"
#include "core/reader/program_load.h"
#include "driver/run.h"
#include "term_text.h"

// Loads, links and runs a program with compiled code on or off: the
// result's text when it is an integer, else the report's type and message
// (which shows any other value).
inline std::string outcome(const std::string& text, bool compiled) {
  vm_set_enabled(compiled);
  program_load_prelude();
  report loaded = program_load(text_str(text));
  std::string r;
  if (!report_ok(loaded)) {
    r = "load " + std::string(str_view(loaded.type));
  } else {
    report ran = run_program(0);
    if (report_ok(ran)) r = term_text(run_take_result());
    else r = std::string(str_view(ran.type)) + ": " + std::string(str_view(ran.say));
  }
  vm_set_enabled(true);
  return r;
}
