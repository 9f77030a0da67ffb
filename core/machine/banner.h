// The error banner: three art lines with the report's type, then one
// tagged line for each non-empty field, every byte made visible.
#pragma once
#include "support/report.h"

// The three art lines of every banner, with the given word in brackets.
str banner_head(const str& word);
str str_visible(str text);
str report_banner(report r);
