// String builder: pieces held as the leaves of a left-complete binary tree,
// copied once into one str when the text is read out.
#pragma once
#include <cstdint>

#include "support/str.h"

struct rope_node {
  str piece;  // a leaf's text; empty in inner nodes
  rope_node* left;
  rope_node* right;
};

using rope = rope_node*;  // null is the empty rope

rope rope_add(rope root, str piece);
rope* rope_add_char(rope* slot, unsigned char c);
int64_t rope_length(const rope_node* root);
int64_t rope_flatten(str& dst, const rope_node* node, int64_t offset);
void rope_free_node(rope_node* node);
void rope_free(rope* slot);
// Reads the rope out into one str and frees it.
str rope_take(rope* slot);

// A small owner of a rope for builders that append pieces and read the
// result once.
struct rope_builder {
  rope root = nullptr;
  rope_builder() = default;
  rope_builder(const rope_builder&) = delete;
  rope_builder& operator=(const rope_builder&) = delete;
  ~rope_builder() {
    if (root) rope_free(&root);
  }
  void add(str piece) { root = rope_add(root, static_cast<str&&>(piece)); }
  void add_text(const char* text) { add(str_from_text(text)); }
  void add_char(unsigned char c) { rope_add_char(&root, c); }
  str take() { return rope_take(&root); }
};
