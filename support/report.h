// Error records of loading, linking and running.  A report whose type is
// "check" holds no error.
#pragma once
#include "support/str.h"

struct report {
  str say;   // the message, in words
  str type;  // the error word; "check" means no error
  str vip;   // where the error is
  str tip;   // an excerpt of the offending text
  str way;   // a further banner text, empty for most errors
};

report report_make();
bool report_ok(const report& r);
