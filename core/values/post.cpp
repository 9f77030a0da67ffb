#include "core/values/post.h"

#include <cstring>

#include <bit>

#include "support/digits64.h"
#include "core/terms/shapes.h"
#include "core/values/zits.h"

namespace {

// Header digits of n, most significant first, into buf; returns their count.
int length_digits(uint64_t n, char* buf) {
  char rev[16];
  int k = 0;
  for (; n; n /= 64) {
    uint64_t d = n % 64;
    CHECK_B(d < 64);
    rev[k++] = digits64[d];
  }
  for (int i = 0; i < k; ++i) buf[i] = rev[k - 1 - i];
  return k;
}

int64_t close_index(const value& p) {
  post_expect(p);
  const unsigned char* t = leaf_bytes(p.c);
  int64_t i = 1;
  while (t[i] != ')') ++i;
  return i;
}

// Largest power of two strictly below n (n >= 2).
int64_t half_size(int64_t n) { return int64_t(1) << (63 - std::countl_zero(static_cast<uint64_t>(n - 1))); }

}  // namespace

value post_from_two(const void* a, int64_t na, const void* b, int64_t nb) {
  char digits[16];
  int64_t n = na + nb;
  int k = length_digits(static_cast<uint64_t>(n), digits);
  cell* c = cell_leaf_alloc(k + 2 + n, tags::post);
  unsigned char* t = leaf_bytes(c);
  std::memcpy(t + 1, digits, static_cast<size_t>(k));
  t[k + 1] = ')';
  if (na) std::memcpy(t + k + 2, a, static_cast<size_t>(na));
  if (nb) std::memcpy(t + k + 2 + na, b, static_cast<size_t>(nb));
  return value_of(c);
}

value post_from_bytes(const void* p, int64_t n) { return post_from_two(p, n, nullptr, 0); }

value post_make(str s) { return post_from_bytes(str_bytes(s), str_len(s)); }

void post_expect(const value& v) { CHECK_B(post_is(v)); }

int64_t post_header_size(const value& p) { return close_index(p) + 1; }

int64_t post_size(const value& p) {
  post_expect(p);
  const unsigned char* t = leaf_bytes(p.c);
  int64_t n = 0;
  for (int64_t i = 1; t[i] != ')'; ++i) n = n * 64 + digit64_value(t[i]);
  return n;
}

const unsigned char* post_payload(const value& p) { return leaf_bytes(p.c) + close_index(p) + 1; }

value post_left(value p) {
  int64_t n = post_size(p);
  CHECK_B(n >= 2);
  return post_from_bytes(post_payload(p), half_size(n));
}

value post_right(value p) {
  int64_t n = post_size(p);
  CHECK_B(n >= 2);
  int64_t half = half_size(n);
  return post_from_bytes(post_payload(p) + (n - half), half);
}

value post_byte(value p) {
  CHECK_B(post_size(p) == 1);
  unsigned b = post_payload(p)[0];
  auto bit = [b](int k) { return leaf_of_tag((b >> k) & 1 ? tags::identity : tags::no); };
  auto pair = [](unsigned char head, value x, value y) { return apply2(leaf_of_tag(head), std::move(x), std::move(y)); };
  auto nibble = [&](int k) {
    return pair(tags::list, pair(tags::list, bit(k), bit(k + 1)), pair(tags::list, bit(k + 2), bit(k + 3)));
  };
  return pair(tags::pair, nibble(0), nibble(4));
}

value post_to_zits(value p) {
  int64_t n = post_size(p);
  const unsigned char* s = post_payload(p);
  if (std::memchr(s, '\n', static_cast<size_t>(n)) || !zits_text_balances(s, n)) return leaf_of_tag(tags::fail);
  return zits_make_bytes(s, n);
}
