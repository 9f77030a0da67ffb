// Reports carried as values: the text form of a report, its reader, and
// the error value (] text) that ends a run.
#pragma once
#include "core/terms/cell.h"
#include "support/report.h"

str report_text(report r);
// Reads a report text back.  Any text is accepted: a text that is not a
// well-formed report text gives whatever fields its brackets delimit, never
// reading outside the text.
report report_parse(str text);
void report_parse(report* out, str text);
value report_value(report r);
report report_copy(const report& r);
