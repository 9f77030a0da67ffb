// Short, printable excerpts of texts for error reports.
//
//   clip_text               at most 72 bytes: longer texts keep their first
//                           69 bytes and get "..."; a text of exactly five
//                           bytes gets a blank and a double quote appended
//   clip_balanced           at most 72 bytes of program text, cut so that
//                           every ( { [ left open is closed at the end
//   clip_balanced_no_wings  the same with only ( and [ as brackets
//   escape_text             every byte visible: control bytes, bytes from
//                           128 up, DEL and the square brackets become
//                           "[" two upper-case hex digits "]"
//
// All of them consume their argument.
#pragma once

#include "support/str.h"

str clip_text(str t);
str clip_balanced(str t);
str clip_balanced_no_wings(str t);
str escape_text(str t);
