// Byte strings: arbitrary bytes, NUL and newline included, in one leaf.
//
// The leaf text is "(" + the payload length in base-64 digits (most
// significant first, no leading zero digit, none at all for 0) + ")" + the
// payload, then the leaf's NUL.  The ")" closing the header is the first ")"
// in the text.  A byte string that nothing else holds may be changed in
// place by its writers (cork, the byte access built-ins) and extended in
// place by post_append, which keeps room to spare in its block so that a
// loop of appends copies each byte a bounded number of times.
#pragma once
#include <cstdint>

#include "core/terms/cell.h"
#include "core/terms/shapes.h"
#include "support/str.h"

// A new byte string holding the bytes of s.
value post_make(str s);
// A new byte string of n bytes copied from p.
value post_from_bytes(const void* p, int64_t n);
// A new byte string of the na bytes at a followed by the nb bytes at b.
value post_from_two(const void* a, int64_t na, const void* b, int64_t nb);
// A new byte string of the one byte b (as post_from_bytes makes it).
value post_of_byte(unsigned char b);
// The byte string p followed by the n bytes at b, p being one that nothing
// else holds (its caller's handle is its only holder that reads it again):
// p itself, extended, when its block has room, else a new byte string whose
// block has room for as many bytes again (p is dropped).  b must not point
// into p.  A payload longer than the byte limit (core/numbers/limits.h)
// gives a new leaf "Z" instead, the request refused.
value post_append(value p, const void* b, int64_t n);
// The payload bytes that making and appending byte strings has written since
// the start (post_append's moves included), for tests that bound the work of
// a loop of appends.
int64_t post_bytes_written();
// True when v is a byte-string leaf.
inline bool post_is(const value& v) { return leaf_tag(v.c) == tags::post; }
// v must be a byte string (a failed check otherwise).  Only reads v.
void post_expect(const value& v);
// Length of the header, "(" and ")" included: the payload's offset.
int64_t post_header_size(const value& p);
// Payload length.
int64_t post_size(const value& p);
// The payload bytes (post_size of them, then the leaf's NUL).  Only reads p,
// which must be a byte string.
const unsigned char* post_payload(const value& p);
// Both at once: the payload length, and the payload through *payload.
int64_t post_view(const value& p, const unsigned char** payload);
// The first / last P payload bytes, P the largest power of two below the
// length n; n >= 2 (a failed check otherwise).
value post_left(value p);
value post_right(value p);
// The term of the one byte of a byte string of length 1:
// ((V ((J ((J b0) b1)) ((J b2) b3))) ((J ((J b4) b5)) ((J b6) b7))), each bit
// a leaf "I" for 1 or "H" for 0, b0 the least significant.
value post_byte(value p);
// A bracket leaf "[" payload "]", or a new leaf "Z" when the payload holds a
// newline or its brackets do not balance.
value post_to_zits(value p);
