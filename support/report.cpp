#include "support/report.h"

#include <new>

void report_new(report* r) {
  new (r) report{str(), str(), str(), str(), str()};
  r->type = str_from_text("check");
}

report report_make() {
  report r{str(), str_from_text("check"), str(), str(), str()};
  return r;
}

void report_release(report& r) {
  r.way = str();
  r.tip = str();
  r.vip = str();
  r.type = str();
  r.say = str();
}

report& report_assign(report& dst, const report& src) {
  dst.say = src.say;
  dst.type = src.type;
  dst.vip = src.vip;
  dst.tip = src.tip;
  dst.way = src.way;
  return dst;
}

bool report_ok(const report& r) { return str_is(r.type, "check"); }
