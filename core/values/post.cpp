#include "core/values/post.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "support/digits64.h"
#include "core/numbers/limits.h"
#include "core/terms/annotate.h"
#include "core/terms/shapes.h"
#include "core/values/zits.h"

namespace {

// The number of header digits of a length n: as many as its bits take in
// groups of six, none for 0.
int length_digits(uint64_t n) { return (std::bit_width(n) + 5) / 6; }

// The payload length of the byte string whose text is t, and the header's
// length through *header: one pass over the digits.
int64_t read_header(const unsigned char* t, int64_t* header) {
  int64_t n = 0;
  int64_t i = 1;
  for (; t[i] != ')'; ++i) n = n * 64 + digit64_value(t[i]);
  *header = i + 1;
  return n;
}

int64_t close_index(const value& p) {
  post_expect(p);
  const unsigned char* t = leaf_bytes(p.c);
  int64_t i = 1;
  while (t[i] != ')') ++i;
  return i;
}

int64_t bytes_written = 0;

// Writes the header of a byte string of n bytes, whose length takes k
// digits, into t (from the tag byte on): "(", the digits, most significant
// first, and ")".  Returns the payload's offset.
int64_t write_header(unsigned char* t, uint64_t n, int k) {
  for (int i = k; i > 0; --i, n /= 64) t[i] = static_cast<unsigned char>(digits64[n % 64]);
  t[k + 1] = ')';
  return k + 2;
}

// Largest power of two strictly below n (n >= 2).
int64_t half_size(int64_t n) { return int64_t(1) << (63 - std::countl_zero(static_cast<uint64_t>(n - 1))); }

}  // namespace

value post_from_two(const void* a, int64_t na, const void* b, int64_t nb) {
  int64_t n = na + nb;
  int k = length_digits(static_cast<uint64_t>(n));
  cell* c = cell_leaf_alloc(k + 2 + n, tags::post);
  unsigned char* t = leaf_raw_bytes(c);
  int64_t at = write_header(t, static_cast<uint64_t>(n), k);
  if (na) std::memcpy(t + at, a, static_cast<size_t>(na));
  if (nb) std::memcpy(t + at + na, b, static_cast<size_t>(nb));
  bytes_written += n;
  // Annotated as the annotator would (arity 1, as every data leaf), so that
  // the machines need not walk it.
  cell_set_arity(c, 1);
  return value_of(c);
}

value post_of_byte(unsigned char b) {
  cell* c = cell_leaf_alloc(4, tags::post);
  unsigned char* t = leaf_raw_bytes(c);
  t[1] = static_cast<unsigned char>(digits64[1]);
  t[2] = ')';
  t[3] = b;
  bytes_written += 1;
  cell_set_arity(c, 1);
  return value_of(c);
}

value post_append(value p, const void* b, int64_t nb) {
  post_expect(p);
  int64_t from;
  int64_t na = read_header(leaf_bytes(p.c), &from);
  int64_t n = na + nb;
  if (!size_fits(n, sequence_byte_limit)) return leaf_of_tag(tags::fail);
  int k = length_digits(static_cast<uint64_t>(n));
  int64_t need = k + 2 + n + 1;  // the text and its NUL
  // In its own block the payload moves when its length takes a digit more.
  // A new block gets it copied straight to its place after the new header,
  // with room to spare (no more than the longest byte string needs), but
  // none for an empty string grown once (cape[]+n, a text made from a
  // number): that is as likely a text of its own as the start of a loop.
  cell* c = p.c;
  unsigned char* t = leaf_raw_bytes(c);
  bool moved = need > leaf_room(c);
  if (!moved) {
    if (na && k + 2 != from) std::memmove(t + k + 2, t + from, static_cast<size_t>(na));
  } else {
    c = cell_leaf_moved(c, 1, need, na ? leaf_growth_room(need, sequence_byte_limit + 16) : need);
    unsigned char* old = t;
    t = leaf_raw_bytes(c);
    if (na) std::memcpy(t + k + 2, old + from, static_cast<size_t>(na));
  }
  int64_t at = write_header(t, static_cast<uint64_t>(n), k);
  if (nb) std::memcpy(t + at + na, b, static_cast<size_t>(nb));
  t[at + n] = 0;
  bytes_written += (moved || k + 2 != from ? na : 0) + nb;
  if (!moved) return p;
  // Annotated as the annotator would (arity 1, as every data leaf).
  cell_set_arity(c, 1);
  return value_of(c);
}

int64_t post_bytes_written() { return bytes_written; }

value post_from_bytes(const void* p, int64_t n) { return post_from_two(p, n, nullptr, 0); }

value post_make(str s) { return post_from_bytes(str_bytes(s), str_len(s)); }

void post_expect(const value& v) { CHECK_B(post_is(v)); }

int64_t post_header_size(const value& p) { return close_index(p) + 1; }

int64_t post_size(const value& p) {
  post_expect(p);
  int64_t header;
  return read_header(leaf_bytes(p.c), &header);
}

int64_t post_view(const value& p, const unsigned char** payload) {
  post_expect(p);
  const unsigned char* t = leaf_bytes(p.c);
  int64_t header;
  int64_t n = read_header(t, &header);
  *payload = t + header;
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
