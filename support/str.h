// Reference-counted byte strings.
//
// A `str` is an owning handle to a shared block holding a length, a
// NUL-terminated buffer and a reference count.  Copying a handle shares the
// block; a block is written in place only while one handle refers to it.
// A `str` passed by value is consumed by the callee; one passed by const
// reference is only read.
#pragma once
#include <cstdint>
#include <cstring>
#include <string_view>
#include <utility>

struct str_block {
  int64_t length;
  unsigned char* data;  // length + 1 bytes, data[length] == 0
  uint64_t refcount;
};

void str_block_free(str_block* b);
// How many blocks have been made since the process started (two
// allocations each: tests bound the allocations of some work by it).
uint64_t str_blocks_made();

struct str {
  str_block* b;

  str();  // the empty text, whose block all default handles share
  explicit str(str_block* blk) : b(blk) {}
  str(const str& o) : b(o.b) { ++b->refcount; }
  str(str&& o) noexcept : b(o.b) { o.b = nullptr; }
  str& operator=(const str& o) {
    ++o.b->refcount;
    str_block* old = b;
    b = o.b;
    if (old && --old->refcount == 0) str_block_free(old);
    return *this;
  }
  str& operator=(str&& o) noexcept {
    if (this != &o) {
      str_block* old = b;
      b = o.b;
      o.b = nullptr;
      if (old && --old->refcount == 0) str_block_free(old);
    }
    return *this;
  }
  ~str() {
    if (b && --b->refcount == 0) str_block_free(b);
  }
};

inline int64_t str_len(const str& s) { return s.b->length; }
inline const unsigned char* str_bytes(const str& s) { return s.b->data; }
inline const char* str_chars(const str& s) { return reinterpret_cast<const char*>(s.b->data); }
inline std::string_view str_view(const str& s) {
  return std::string_view(str_chars(s), static_cast<size_t>(s.b->length));
}

str str_from_text(const char* text);
str str_from_bytes(const void* bytes, int64_t n);
inline str str_from_view(std::string_view v) { return str_from_bytes(v.data(), static_cast<int64_t>(v.size())); }
str str_sized(int64_t n);
str str_of_char(unsigned char c);
inline void str_release(str s) { (void)s; }
unsigned str_at(const str& s, int64_t i);
unsigned char& str_at_mut(str& s, int64_t i);
// Writable pointer to the bytes, after copy-on-write.
unsigned char* str_data_mut(str& s);
unsigned str_first(const str& s);
unsigned str_last(str s);
bool str_eq(const str& a, const str& b);
// Three-way comparison in the str order: negative, 0 or positive.
int str_compare(const str& a, const str& b);
// The same order on two byte runs: unsigned bytes, a proper prefix first.
inline int bytes_compare(const void* a, int64_t la, const void* b, int64_t lb) {
  int64_t n = la < lb ? la : lb;
  int c = n ? std::memcmp(a, b, static_cast<size_t>(n)) : 0;
  if (c) return c;
  return la < lb ? -1 : (la > lb ? 1 : 0);
}
str str_cat(const str& a, str b);
str str_cat(const str& a, str b, str c);
str str_cat_text(const char* text, const str& s);
void str_append(str& s, str t);
str str_sub(const str& s, int64_t pos, int64_t len);
str str_tail(const str& s, int64_t pos);
// Convenience: equality with a C text.
bool str_is(const str& s, const char* text);
