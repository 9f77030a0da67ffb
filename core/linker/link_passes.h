// Rewrites of single terms that the linker applies to every definition
// before a run, and that run-time loading applies to text loaded while a
// program runs.  Each pass consumes its term (and name) and returns a new
// owned term; none uses native recursion proportional to the term's depth.
#pragma once
#include "core/terms/cell.h"
#include "support/str.h"

// Splits every brace form whose binder is a pair of two definable names:
// p q{v}c becomes q{v}(p{q K}(q{q H}c)), so p is bound to the pair applied
// to true and q, for the body, to the pair applied to false.  Other pair
// binders stay as they are.
value build_split_pairs(value term);

// The first lambda or brace form, function part before argument part,
// whose binder is not a definable name; the leaf "8" when there is none.
value build_find_funky(value term);

// Replaces the name (plain, internal form) by the one-letter variable
// everywhere in the term: in every binder whose unbracketed text is the
// name, and in every leaf whose text is exactly the name.  Scope is not
// tracked.  `letter` must be one of 'a' to 'z'.
value build_rename_local(value term, str name, unsigned char letter);

// The evaluator that back-quotes use: the machine's eval, which the layer
// above hands in (the linker sits below the machine).
using evaluator = value (*)(value term);

// Handles the back-quote forms (Q x) of the term of the definition `name`,
// inner ones first: a closed argument is evaluated now by `evaluate` and its value takes
// the form's place; any other is wrapped as ((((U line) [name]) [text]) x)
// for the prelude combinator U, with the line of the back-quote and the
// printed argument.  Unchanged parts come back as the same cells.
//
// With `undefined` (run-time loading, whose text's own definitions are not
// defined yet while its back-quotes are evaluated): a back-quoted term
// that names an undefined global is not annotated; wrapped when it has a
// free variable, and otherwise neither evaluated nor wrapped: the first
// such name is stored in *undefined, and no later back-quote is evaluated.
value build_quote(str name, value term, evaluator evaluate, str* undefined = nullptr);

// build_quote on a definition's body, keeping the parameters it was written
// with: a back-quote that evaluated to a lambda would add leading lambdas,
// while the name's leaves may have cached its arity already.  Like a
// memoised lambda, such a value is kept as ((B I) v) after the written
// parameters: the same function, with the name's own arity.
value build_quote_body(str name, value body, evaluator evaluate, str* undefined = nullptr);
