// Doubly linked lists, position lists, fields between separators and
// matching brackets.
#pragma once
#include <cstdint>

#include "support/check.h"
#include "support/str.h"

// A doubly linked list of one-word payloads.  Used as a list of positions
// (`poslist`), as a stack of bytes, and in the core as a list of values.
template <class T>
struct dlist {
  struct node {
    T payload;
    node* prev;
    node* next;
  };
  node* first = nullptr;
  node* last = nullptr;

  bool empty() const { return first == nullptr; }
  void push_back(T x) {
    node* n = new node{x, last, nullptr};
    if (last) last->next = n;
    else first = n;
    last = n;
  }
  T& front() {
    CHECK_S(first != nullptr);
    return first->payload;
  }
  T& back() {
    CHECK_S(last != nullptr);
    return last->payload;
  }
  void pop_front() {
    CHECK_S(first != nullptr);
    node* n = first;
    first = n->next;
    if (first) first->prev = nullptr;
    else last = nullptr;
    delete n;
  }
  void pop_back() {
    CHECK_S(last != nullptr);
    node* n = last;
    last = n->prev;
    if (last) last->next = nullptr;
    else first = nullptr;
    delete n;
  }
  int64_t size() const {
    int64_t k = 0;
    for (node* n = first; n; n = n->next) ++k;
    return k;
  }
  void clear() {
    while (first) pop_front();
  }
};

using poslist = dlist<int64_t>;

str field_first(poslist& l, str text);
str field_next(poslist& l, str text);
str field_after_match(poslist& l, str text);
int64_t source_match_bracket(str text, int64_t i);
// The same on a borrowed text, without taking a reference.
int64_t match_bracket_at(const str& text, int64_t i);
void poslist_free(poslist& l);
