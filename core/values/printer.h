// The printer: any value as text in the language's source syntax.
//
// Leaves print as their own text, except that the markers ")" and "]" print
// as "()", an array as the chain of "/" applications that rebuilds it from
// "cray", a byte string as cape[...] (newline, "[" and "]" escaped as [p],
// [q] and [r]) and a real as real[...] with its double's text.
//
// An application (g x) joins the texts A of g and B of x by the first rule
// that applies:
//   1. A is a parenthesized application ("(" not followed by ")"): the
//      chain grows, A less its ")" + " " + B + ")";
//   2. B is exactly one bracket group: A + B;
//   3. B has two or more bytes and begins with a byte of class m or mixes
//      classes: "(" + A + " " + B + ")";
//   4. otherwise "(" + A + " " + B + ")" when A's last byte and B's first
//      byte are both of class l or both of class n, else A + B.
// Classes: l is "_" and "a" to "z", n is "0" to "9", m every other byte.
// A never is empty (a leaf with an empty text prints its one NUL byte); an
// empty A would glue under rule 4.
//
// Printing walks the term twice with explicit stacks (once for the shape of
// every text, once to write it) and writes the result once, so lists of
// millions of elements and deep nesting print in linear time and without
// deep native recursion.
#pragma once
#include "core/terms/cell.h"
#include "support/str.h"

// The source text of any value.
str value_show(const value& v);
// The bracket-data text of an array: "[" + one group per slot + "]", a
// nested array as its own such text and any other element as "[\"" + its
// source text + "]" (an empty slot as "Z").
str cray_to_zits(const value& v);
