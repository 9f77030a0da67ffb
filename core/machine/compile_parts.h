// Bodies compiled in parts.
//
// The compiler walks a body by recursion, and one function's code holds a
// bounded number of values.  A body deeper or larger than that is compiled
// in parts: where the walk is deeper than parts_depth, or the function has
// made more than parts_values values, the term in hand (when it is not
// tiny) becomes a part, a function of its own whose parameters are the
// term's free letters, and the code calls it where the term would have
// been compiled in place.  A part's code evaluates the term as the code in
// place would, in the same order, and a call that waits for a final value
// (or replaces the caller in its tail) gives what the term gave.  So every
// definition compiles, whatever its depth and size, and the call of a part
// costs little beside the code of a part that large.
//
// The parts wait in a queue and are compiled one after the other once the
// function that calls them is done, never inside its compiling: the
// recursion stays within one part's depth however deep the body is.
#pragma once
#include <memory>
#include <vector>

#include "core/machine/code.h"
#include "core/terms/cell.h"

constexpr int parts_depth = 96;
constexpr int parts_values = 1500;

// What the compiling of a body and of every part of it asks of the whole
// body, found in one walk: its cells (a set of addresses, open addressing)
// and the letters it uses, bound or free.
struct body_facts {
  std::vector<const cell*> slots;  // a power of two of them, null where empty
  size_t count = 0;
  uint64_t letters = 0;
  bool has(const cell* c) const;
};
std::shared_ptr<const body_facts> body_facts_of(const cell* body);

// Whether t has at least n cells (counted along every path, up to n).
bool cells_at_least(const cell* t, int n);

// Whether the term e, met at this depth of the walk in a function that has
// made `values` values so far, is compiled as a part: past either bound,
// and unless it is too small for a call to pay.
bool parts_split_here(int depth, int values, const cell* e);

// A part to compile: the term, its free letters (the function's
// parameters, in that order), and where its code goes: owner's
// functions[index], which holds null until then.
struct compile_part {
  vm_code* owner = nullptr;
  int index = -1;
  value term;
  std::vector<unsigned char> letters;
  std::shared_ptr<const body_facts> facts;  // of the body it is a part of
};

void parts_queue(compile_part part);
// Compiles every part queued, and those their compiling queues, with
// compile_one (which always gives code), and puts each where it goes.  A
// drain that is under way already does it: this one returns at once.
void parts_drain(vm_code* (*compile_one)(const compile_part& part));
// Drops the parts queued (their owners' code was freed).
void parts_forget();
