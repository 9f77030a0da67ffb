#include "support/str.h"

#include <cstdlib>
#include <cstring>

#include "support/check.h"
#include "support/memory_regions.h"

void str_block_free(str_block* b) {
  platform_buffer_free(b->data, static_cast<uint64_t>(b->length) + 1);
  delete b;
}

static uint64_t blocks_made = 0;

uint64_t str_blocks_made() { return blocks_made; }

// A new block of n bytes, count 1, with the closing NUL stored.  The buffer
// size n + 1 saturates instead of overflowing.
static str_block* block_make(int64_t n) {
  ++blocks_made;
  str_block* b = new str_block;
  b->length = n;
  uint64_t size = static_cast<uint64_t>(n) + 1;
  if (size == 0) size = ~uint64_t(0);
  b->data = static_cast<unsigned char*>(platform_buffer_alloc(size));
  b->data[n] = 0;
  b->refcount = 1;
  return b;
}

// Every empty handle made by the default constructor shares one block,
// which its own reference keeps for the life of the process: empty texts
// are made everywhere (a report's fields, a printed leaf that owns nothing)
// and cost no allocation.  Writing through one copies it first, as for any
// shared block.
static str_block* shared_empty_block() {
  static unsigned char nul[1] = {0};
  static str_block block{0, nul, 1};
  return &block;
}

str::str() : b(shared_empty_block()) { ++b->refcount; }

str str_from_text(const char* text) { return str_from_bytes(text, static_cast<int64_t>(std::strlen(text))); }

str str_from_bytes(const void* bytes, int64_t n) {
  str_block* b = block_make(n);
  if (n) std::memmove(b->data, bytes, static_cast<size_t>(n));
  return str(b);
}

str str_sized(int64_t n) { return str(block_make(n)); }

str str_of_char(unsigned char c) {
  str s = str_sized(1);
  str_at_mut(s, 0) = c;
  return s;
}

unsigned str_at(const str& s, int64_t i) {
  CHECK_S(i >= 0);
  CHECK_S(i <= s.b->length);
  return s.b->data[i];
}

unsigned char* str_data_mut(str& s) {
  if (s.b->refcount != 1) {
    str_block* nb = block_make(s.b->length);
    if (s.b->length) std::memmove(nb->data, s.b->data, static_cast<size_t>(s.b->length));
    --s.b->refcount;
    s.b = nb;
  }
  return s.b->data;
}

unsigned char& str_at_mut(str& s, int64_t i) {
  CHECK_S(i >= 0);
  CHECK_S(i <= s.b->length);
  return str_data_mut(s)[i];
}

unsigned str_first(const str& s) { return s.b->data[0]; }

unsigned str_last(str s) {
  CHECK_S(s.b->length > 0);
  return s.b->data[s.b->length - 1];
}

bool str_eq(const str& a, const str& b) {
  if (a.b == b.b) return true;
  return a.b->length == b.b->length &&
         std::memcmp(a.b->data, b.b->data, static_cast<size_t>(a.b->length)) == 0;
}

int str_compare(const str& a, const str& b) {
  if (a.b == b.b) return 0;
  return bytes_compare(a.b->data, a.b->length, b.b->data, b.b->length);
}

static str join2(const void* p, int64_t n, const void* q, int64_t m) {
  str_block* nb = block_make(n + m);
  if (n) std::memmove(nb->data, p, static_cast<size_t>(n));
  if (m) std::memmove(nb->data + n, q, static_cast<size_t>(m));
  return str(nb);
}

str str_cat(const str& a, str b) { return join2(a.b->data, a.b->length, b.b->data, b.b->length); }

str str_cat(const str& a, str b, str c) { return str_cat(str_cat(a, std::move(b)), std::move(c)); }

str str_cat_text(const char* text, const str& s) {
  return join2(text, static_cast<int64_t>(std::strlen(text)), s.b->data, s.b->length);
}

void str_append(str& s, str t) { s = join2(s.b->data, s.b->length, t.b->data, t.b->length); }

str str_sub(const str& s, int64_t pos, int64_t len) {
  CHECK_S(pos >= 0);
  CHECK_S(len >= 0);
  CHECK_S(pos <= s.b->length);
  if (len > s.b->length - pos) len = s.b->length - pos;
  return str_from_bytes(s.b->data + pos, len);
}

str str_tail(const str& s, int64_t pos) {
  CHECK_S(pos >= 0);
  CHECK_S(pos <= s.b->length);
  return str_sub(s, pos, s.b->length - pos);
}

bool str_is(const str& s, const char* text) {
  size_t n = std::strlen(text);
  return static_cast<size_t>(s.b->length) == n && std::memcmp(s.b->data, text, n) == 0;
}
