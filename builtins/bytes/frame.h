// The frame of the byte access built-ins: five families of eight (rec on
// bracket text, red on any leaf's bytes, ref at raw addresses, rel on
// byte-string payloads with bounds tests, rem on them without), each
// reading or writing one unsigned little-endian integer of 8, 16, 32 or 64
// bits at any alignment.
//
// A built-in's handler forwards its application to a worker (byte_row); a
// family's four readers are one worker template over the width in bits,
// and so are its four writers:
//
//   template <int bits> value* addr_read(value* out, value app);
//   const builtin_row ref_rows[] = {byte_row<addr_read<8>>("refh", 1), ...};
//
// A worker owns the application: it takes its arguments with builtin_args
// (argument 1 is x or p, then i, then v), tests every argument's kind before
// it converts any, stores exactly one owned result (Z on every refusal,
// with nothing changed) and releases everything on every path.
//
// What the families share:
//   byte_int       the integer test of an index, value or address;
//   byte_signed    its conversion for rec, ref and rel (the integer modulo
//                  2^64 as two's complement: -1 stores 0xFF...);
//   byte_unsigned  its conversion for red and rem (the magnitude modulo
//                  2^64, sign dropped: -1 stores 1);
//   access_index   the bounds rule of rec and rel (access_fits, the same
//                  without counting from the end, for red and rem);
//   byte_load / byte_store   w bytes, least significant first;
//   byte_store_in_leaf       a store into a leaf's own text, which then
//                  recomputes what the leaf caches about its text;
//   byte_result    a read's unsigned integer as a value;
//   value_unshared (builtins/frame.h) the test that lets rec and rel write
//                  into x itself instead of a copy.
#pragma once
#include <cstdint>
#include <type_traits>

#include "builtins/binding.h"
#include "builtins/frame.h"
#include "core/numbers/hint.h"
#include "support/record_field.h"

// ---- forwarding --------------------------------------------------------------

// A worker: the result slot and one reference to the saturated
// application, which it consumes.
using byte_worker = value* (*)(value* out, value app);

// The handler of a byte access built-in hands its application to the worker.
template <byte_worker worker>
value* byte_handler(value* out, value* app) {
  return worker(out, static_cast<value&&>(*app));
}

template <byte_worker worker>
constexpr builtin_row byte_row(const char* name, uint8_t arity) {
  return {name, arity, byte_handler<worker>};
}

// ---- integers ----------------------------------------------------------------

// An index, value or address: an integer in any of its forms (a numb, a
// real or any other value is none).
inline bool byte_int(const value& x) {
  int64_t v;
  return leaf_small_int(x.c, &v) || c_int::accepts(x);
}

// An integer that passed byte_int, modulo 2^64 as a signed number.
inline int64_t byte_signed(const value& x) {
  int64_t v;
  return leaf_small_int(x.c, &v) ? v : hint_to_i64(x);
}

// An integer that passed byte_int, its magnitude modulo 2^64.
inline uint64_t byte_unsigned(const value& x) {
  int64_t v;
  if (leaf_small_int(x.c, &v)) return v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
  return hint_to_u64(x);
}

// The address that an integer which passed byte_int names, or null when it
// lies in the null page (support/memory_fault.h): no family reads or writes
// there.
inline unsigned char* byte_address(const value& x) {
  uint64_t a = static_cast<uint64_t>(byte_signed(x));
  return address_is_null_page(a) ? nullptr : reinterpret_cast<unsigned char*>(static_cast<uintptr_t>(a));
}

// ---- bounds ------------------------------------------------------------------

// Whether w bytes from index k (never negative) lie inside an object of n
// bytes; stores k.  The sum k + w is compared without wrapping.  The bound
// of the families that count no index from the end (the unchecked red and
// rem must still never leave the leaf text or the payload).
inline bool access_fits(uint64_t k, int64_t w, int64_t n, int64_t* at) {
  if (n < w || k > static_cast<uint64_t>(n - w)) return false;
  *at = static_cast<int64_t>(k);
  return true;
}

// The index rule of rec and rel: index k of an object of n bytes (n >= 0),
// negative k counting from the end (-1 is the last byte), for an access of
// w bytes.  Stores the first byte's position and answers true when all w
// bytes lie inside, so an index near 2^63 is refused like any other past
// the end.
inline bool access_index(int64_t k, int64_t w, int64_t n, int64_t* at) {
  if (k < 0) k += n;
  return k >= 0 && access_fits(static_cast<uint64_t>(k), w, n, at);
}

// ---- bytes -------------------------------------------------------------------

// The unsigned machine word of a width.
template <int bits>
using byte_word = std::conditional_t<bits == 8, uint8_t,
                                     std::conditional_t<bits == 16, uint16_t, std::conditional_t<bits == 32, uint32_t, uint64_t>>>;

// The unsigned integer of the bits / 8 bytes at p, least significant first.
template <int bits>
inline uint64_t byte_load(const unsigned char* p) {
  return record_read<byte_word<bits>>(p);
}

// Stores the low bits / 8 bytes of v at p, least significant first; no
// other byte changes.
template <int bits>
inline void byte_store(unsigned char* p, uint64_t v) {
  record_write(p, 0, static_cast<byte_word<bits>>(v));
}

// Stores into the text of leaf c from text byte `at` on (the caller has
// checked the bounds).  A leaf caches facts about its text (a numeral's
// value, a name's definition), which are made again from the new bytes.
template <int bits>
inline void byte_store_in_leaf(cell* c, int64_t at, uint64_t v) {
  byte_store<bits>(leaf_bytes(c) + at, v);
  leaf_bytes_changed(c);
}

// A read's result: a new integer, never negative.
inline value byte_result(uint64_t v) { return hint_from_u64(v); }
