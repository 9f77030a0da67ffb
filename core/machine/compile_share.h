// Code that the branches of a function share.
//
// The compiler gives each branch of a choice its own code, knowing in each
// what the choice found.  Branches often reach the same term in their
// tails: the rest of the body after a test written with `&` or `|` (the
// second test's branch and the first test's other branch), the body of a
// lambda that takes a list cell or pair apart, reached from the list
// cell's branch and from the pair's.  Compiled once per branch, such terms
// would make the code grow with the product of the choices above them.
// Instead the code of a term compiled in a tail is noted, with what it
// depends on besides the term (the registers of its free letters and what
// the code knows of them there), and a later branch that reaches the same
// term with the same knowledge jumps to that code.  The code then forms a
// graph without cycles, not a tree (compile_emit.cpp walks it so).
#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "core/terms/cell.h"

struct share_entry {
  std::vector<int32_t> key;
  int label;
};
using share_table = std::unordered_map<const cell*, std::vector<share_entry>>;

// Whether a term is worth a jump: one of a few cells costs as little
// compiled again.
bool share_worth(const cell* e);
// The code noted for e under key, or -1.
int share_find(const share_table& t, const cell* e, const std::vector<int32_t>& key);
void share_note(share_table& t, const cell* e, std::vector<int32_t> key, int label);
