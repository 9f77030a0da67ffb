#include "support/rope.h"

#include <cstring>
#include <new>

static int spine(const rope_node* n, bool right) {
  int k = 0;
  for (; n; n = right ? n->right : n->left) ++k;
  return k;
}

rope rope_add(rope root, str piece) {
  if (!root) return new rope_node{static_cast<str&&>(piece), nullptr, nullptr};
  if (spine(root, true) == spine(root, false)) {
    auto* leaf = new rope_node{static_cast<str&&>(piece), nullptr, nullptr};
    return new rope_node{str(), root, leaf};
  }
  root->right = rope_add(root->right, static_cast<str&&>(piece));
  return root;
}

rope* rope_add_char(rope* slot, unsigned char c) {
  *slot = rope_add(*slot, str_of_char(c));
  return slot;
}

int64_t rope_length(const rope_node* root) {
  int64_t n = 0;
  while (root) {
    if (!root->left) return n + str_len(root->piece);
    n += rope_length(root->left);
    root = root->right;
  }
  return n;
}

int64_t rope_flatten(str& dst, const rope_node* node, int64_t offset) {
  unsigned char* out = dst.b->data;  // written directly: dst is unshared
  while (node) {
    if (!node->left) {
      int64_t n = str_len(node->piece);
      if (n) std::memmove(out + offset, str_bytes(node->piece), static_cast<size_t>(n));
      return offset + n;
    }
    offset = rope_flatten(dst, node->left, offset);
    node = node->right;
  }
  return offset;
}

void rope_free_node(rope_node* node) {
  while (node) {
    rope_free_node(node->left);
    rope_node* right = node->right;
    delete node;
    node = right;
  }
}

void rope_free(rope* slot) {
  rope_free_node(*slot);
  *slot = nullptr;
}

str rope_take(rope* slot) {
  str s = str_sized(rope_length(*slot));
  rope_flatten(s, *slot, 0);
  rope_free(slot);
  return s;
}
