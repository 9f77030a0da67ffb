// The error banner: three art lines with the report's type, then one
// tagged line for each non-empty field, every byte made visible.
#pragma once
#include "support/fdout.h"
#include "support/report.h"

// The three art lines of every banner, with the given word in brackets.
str banner_head(const str& word);
str str_visible(str text);
str report_banner(report r);
// Writes the banner of report_banner on a descriptor as it is made, in
// chunks: its memory does not grow with the length of the fields.
void report_banner_write(const fdout& out, report r);
