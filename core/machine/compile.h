// The compiler of linked definitions to register code (core/machine/code.h).
//
// A body is compiled in the order in which the term machine would evaluate
// it after substitution: parameters and brace-bound letters are registers
// holding final values; a saturated call of a known global or built-in
// evaluates its pending arguments left to right and calls; an affine prelude
// combinator (K, I, B, J, ...) is reduced at compile time, its arguments
// staying unevaluated terms; a truth value choosing between two terms, a list
// taken apart by a two-parameter lambda, and a value applied to arguments
// are tested at run time; everything else is built as the term substitution
// would build and evaluated by the term machine.  What the compiler cannot
// prove (a body too deep or too large, a binder that is no letter) gets no
// code, and substitution serves it as before.
#pragma once
#include <vector>

#include "core/machine/code.h"
#include "core/terms/cell.h"

// The code of a definition with parameters (its whole term, leading lambdas
// included), compiled on first request and kept until compile_forget; null
// when it has none.
const vm_code* compile_definition(cell* def);
// The code of a closed lambda ((\ v) body) applied to n arguments at once
// (its first n binders, distinct letters, fewer than
// compile_lambda_binders); null when it has none.  A lambda is compiled on
// its second call only, and only while the table holds fewer than
// `compile_lambda_limit` of them: the lambdas that substitution makes
// afresh at each step of a loop (an open lambda whose letters got their
// values) are mostly called once each, and compiling every one would cost
// more than it saves.  The table holds a reference to each lambda it keeps
// code for, and to each called once so far (a few hundred, the oldest let
// go first), so that a new lambda that a loop makes where the last one was
// freed is not taken for it; so it keeps only small ones that hold no value
// a writer may change in place (a byte string, bracket data, an array):
// those the term machine would free once the program drops the lambda, and
// the writers would find them shared.  Lambdas refused are remembered by
// address only.  *kept tells whether the answer holds for every later call
// of this cell (so a call site may remember it); after a first call it does
// not.  handed_on: a call that gets no code goes on to the term machine,
// which asks again for that same call (not counted as a second one).
constexpr int compile_lambda_binders = 9;
const vm_code* compile_lambda(cell* lam, int n, bool* kept, bool handed_on = false);
constexpr size_t compile_lambda_limit = 4096;
// How many lambdas the table keeps code for, and how many it remembers by
// address.
size_t compile_lambdas_held();
size_t compile_lambdas_seen();
// Every function the table holds code for, in the order compiled (for the
// disassembler's readers: tests and the differential fuzz target).
std::vector<const vm_code*> compile_functions();
// Compiles def as a function of nparams arguments, the letters given,
// whose body is body (def's own, or a part of it); the table keeps it with
// every other function.  Null when it gets no code.
vm_code* compile_function(cell* def, int nparams, cell* body, const unsigned char* letters);
// Frees every compiled function (nothing may run them any more).
void compile_forget();
// Retires every function compiled so far, for definitions that changed in
// place (the code may have taken in what they were): the table forgets
// which code belongs to which definition or lambda, and the call sites of
// the code forget what they found, so that every later request compiles
// anew from the definitions as they are.  The functions stay until
// compile_forget, since activations may still be running them.
void compile_retire();
// What a module that keeps notes on compiled functions is told: each new
// function once compiled, the retiring, and the forgetting before the code
// is freed.  The lambda templates sit above the compiler (they compile
// through compile_function) and learn of new code this way.
struct compile_observer {
  void (*compiled)(const vm_code* code);
  void (*retiring)();
  void (*forgetting)();
};
void compile_observe(compile_observer observer);
