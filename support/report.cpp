#include "support/report.h"

#include <new>

report report_make() {
  report r{str(), str_from_text("check"), str(), str(), str()};
  return r;
}

bool report_ok(const report& r) { return str_is(r.type, "check"); }
