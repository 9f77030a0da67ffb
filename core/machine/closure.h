// Closures: open lambdas of compiled code kept unbuilt in a register.
//
// A lambda of a function's body with free letters (h\t\s{a+h}f s t, with a
// free) is a template: substitution builds it afresh at every step, a new
// term that its template's code (core/machine/lambda_template.h) then runs
// when it is called.  When every value put in is a number or a closed,
// final term, and each free letter occurs once in the lambda, compiled code
// keeps the values and the template instead: a closure, in one register's
// word.  Calling it runs the template's code on those values at once;
// anything else that needs the value first builds the very term that
// substitution would have built, from the same values.  A closure is never
// shared (a use that is not the register's last builds the term), and it
// holds one reference to each value, as the term would: the counts that
// built-ins see are the same either way.
#pragma once
#include <cstdint>

#include "core/machine/code.h"
#include "core/terms/cell.h"

// The closure of the template operand t for the registers R, the register
// words of last uses taken over: null (nothing taken) when the template
// cannot be one or a value put in is not a number or closed and final.
cell* closure_make(const vm_code* code, cell** R, int t);
// The term of a closure (consumed): what substitution builds from its
// template with its values.
cell* closure_term(cell* w);
// The template's code for n arguments, or null.
const vm_code* closure_code(cell* w, int n);
// Moves the values of a closure (consumed) into out, in the order of its
// code's first parameters: how many.
int closure_values(cell* w, cell** out);
// How many closures compiled code has made (a statistic for tests).
uint64_t closures_made();
