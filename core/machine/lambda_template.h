// Open lambdas compiled once each, as templates.
//
// A lambda of a compiled function's body whose free letters are put in at
// run time (h\t\s{a+h}f s t, with a free) is built afresh by substitution at
// every step: each built lambda is a new closed term, which compiled code
// could only compile by itself.  Instead the lambda term of the body is the
// template: its code takes the free letters as its first parameters and the
// lambda's own binders after them, and is compiled once per count of
// arguments.  A lambda value applied to arguments is run by that code when
// it is the template with values put in for its free letters: the very term
// substitution builds from the template, which shares every part of the
// template that holds none of those letters.  The test walks the value
// beside the template, as substitution walks the template, and finds the
// values put in on the way; it is exact, so no record of which value was
// built from which template is needed.  The templates are terms that
// compiled functions hold; the table holds no value of the program.
#pragma once
#include <cstddef>

#include "core/machine/code.h"
#include "core/terms/cell.h"

// Notes the lambdas with free letters that the templates of code hold.
void lambda_templates_note(const vm_code* code);
// The code that runs the lambda value f applied to n arguments (the
// lambda's first n binders at once), with the values put in for its free
// letters in captured (borrowed from f, *ncaptured of them, in the order of
// the code's first parameters); null when f is no such lambda or the code
// could not be compiled.
const vm_code* lambda_template_code(cell* f, int n, cell** captured, int* ncaptured);
// Whether lambda_template_code answers code for f and n.  The answer is
// kept for the next request, which must be the call of f that follows at
// once, or else comes after lambda_template_forget_answer (an evaluation
// that ends before that call may drop f).
bool lambda_template_takes(cell* f, int n);
void lambda_template_forget_answer();
// The template noted for exactly the lambda term `term` (a template of
// compiled code that is a whole lambda), when each of its free letters
// occurs once in it; null otherwise.
struct lambda_template;
lambda_template* lambda_template_once(const cell* term);
// Its free letters, in the order of its code's first parameters.
int lambda_template_captured(const lambda_template* e, const unsigned char** letters);
// Its code for n arguments, compiled on first request; null when it takes
// fewer binders at once or the code could not be compiled.
const vm_code* lambda_template_code_for(lambda_template* e, int n);
// Stops finding the templates noted so far, when the compiled code is
// retired: the code compiled next notes its own.  They stay, for closures
// that running code holds, until forgotten.
void lambda_templates_retire();
// Forgets every template (their code is freed with every other function).
void lambda_templates_forget();
// How many templates are noted, and how many functions were compiled for
// them.
size_t lambda_templates_noted();
size_t lambda_templates_compiled();
