// Cells and values: the reference-counted term graph.
//
// A cell is a leaf (a byte text whose first byte, the tag, gives its kind)
// or an application of a function part to an argument part.  Every cell
// starts with one 64-bit header word:
//
//   bits  0-29  reference count
//   bits 30-55  cell_field: a per-kind cache (text length, element count,
//               back-quote number, free-variable mask, bracket-data size)
//   bits 56-61  cell_arity + 52, written by the annotator
//   bit  62     pending, written by the annotator
//   bit  63     leaf flag
//
// A leaf block is header, text bytes, NUL (arrays have no NUL), with a small
// prefix in front of the header for numerals and names (see below); an
// application is header, left, right.  `value` is the owning handle: copying
// retains, destruction releases.
//
// One ownership rule holds for every function on terms: a builder, which
// returns a value, consumes the values it is given by value; a query, which
// returns anything else, only reads its terms and takes them as `const
// value&` or `const cell*`, never paying a retain and a release.  A value
// converts to its `const cell*`, so one query on cells serves the holders
// of handles and the walks over raw cells alike.
#pragma once
#include <cstdint>
#include <cstring>

#include "core/terms/tags.h"
#include "support/check.h"
#include "support/str.h"

struct cell {
  uint64_t header;
};

struct app_cell {
  uint64_t header;
  cell* left;
  cell* right;
};

constexpr uint64_t cell_count_mask = (uint64_t(1) << 30) - 1;
constexpr int cell_field_shift = 30;
constexpr uint64_t cell_field_limit = uint64_t(1) << 26;
constexpr uint64_t cell_field_mask = (cell_field_limit - 1) << cell_field_shift;
constexpr int cell_arity_shift = 56;
constexpr uint64_t cell_arity_mask = uint64_t(0x3f) << cell_arity_shift;
constexpr uint64_t cell_pending_bit = uint64_t(1) << 62;
constexpr uint64_t cell_leaf_bit = uint64_t(1) << 63;

inline bool cell_is_leaf(const cell* c) { return (c->header & cell_leaf_bit) != 0; }
// The text bytes as stored.  Only the first two are always written (see
// the numeral word below: a long integer result may write its digits when
// they are first read); everything else reads the text through leaf_bytes.
inline unsigned char* leaf_raw_bytes(cell* c) { return reinterpret_cast<unsigned char*>(c) + 8; }
inline const unsigned char* leaf_raw_bytes(const cell* c) { return reinterpret_cast<const unsigned char*>(c) + 8; }
inline bool leaf_text_pending(const cell* c);
// What only the numbers layer knows about the limbs that it caches in the
// numeral word of a long integer leaf (see below): how to write a pending
// text from them, and how to free them.  core/numbers installs both before
// it makes the first such leaf; no leaf has limbs before then.
struct numeral_limb_hooks {
  void (*write_text)(cell* c);  // writes the pending digits, clears the pending bit
  void (*free_limbs)(void* limbs);
};
extern numeral_limb_hooks cell_numeral_limb_hooks;
// The text bytes of a leaf, written first if they were pending.
inline unsigned char* leaf_bytes(cell* c) {
  if (leaf_text_pending(c)) cell_numeral_limb_hooks.write_text(c);
  return leaf_raw_bytes(c);
}
inline const unsigned char* leaf_bytes(const cell* c) { return leaf_bytes(const_cast<cell*>(c)); }
inline cell* cell_left(const cell* c) { return reinterpret_cast<const app_cell*>(c)->left; }
inline cell* cell_right(const cell* c) { return reinterpret_cast<const app_cell*>(c)->right; }
inline uint64_t cell_count(const cell* c) { return c->header & cell_count_mask; }
inline uint64_t cell_field(const cell* c) { return (c->header & cell_field_mask) >> cell_field_shift; }
inline void cell_field_store(cell* c, uint64_t x) {
  c->header = (c->header & ~cell_field_mask) | ((x << cell_field_shift) & cell_field_mask);
}
// Top byte without the leaf flag: 0 = not annotated, 64 = bracket data.
inline unsigned cell_mark(const cell* c) { return static_cast<unsigned>((c->header >> 56) & 0x7f); }
inline bool cell_annotated(const cell* c) { return cell_mark(c) != 0; }
inline bool cell_is_zits_mark(const cell* c) { return cell_mark(c) == 64; }
inline int64_t cell_arity(const cell* c) {
  return static_cast<int64_t>((c->header & cell_arity_mask) >> cell_arity_shift) - 52;
}
inline bool cell_pending(const cell* c) { return (c->header & cell_pending_bit) != 0; }
// First text byte of a leaf; 0 for an application.
inline unsigned leaf_tag(const cell* c) { return cell_is_leaf(c) ? leaf_raw_bytes(c)[0] : 0; }

void cell_free(cell* c);

inline void cell_retain(cell* c) {
  uint64_t h = c->header;
  CHECK_B((h & cell_count_mask) != cell_count_mask);
  c->header = h + 1;
}

inline void cell_release(cell* c) {
  if (!c) return;
  uint64_t h = c->header;
  // A borrow never reaches bit 30: a count of 0 wraps to the maximum.
  c->header = (h & ~cell_count_mask) | ((h - 1) & cell_count_mask);
  if ((h & cell_count_mask) == 1) cell_free(c);
}

// ---- what a leaf block carries in front of its header ------------------------
//
// A leaf block is [prefix][header][text][NUL]; the prefix depends on the
// leaf's tag (its first text byte, which never changes after construction):
//
//   digit        8 bytes: the numeral word (below)
//   " " newline "(" "["
//                nothing: reals, arrays, byte strings and bracket texts are
//                data and are never looked up by name
//   anything else 16 bytes: the name cache (below)
//
// The prefix is invisible to the rest of the system: `leaf_bytes` and the
// header are where they always were.
inline unsigned leaf_prefix_size(unsigned tag) {
  if (tag_is_digit(tag)) return 8;
  if (tag == tags::real || tag == tags::cray || tag == tags::post || tag == tags::bracket) return 0;
  return 16;
}
inline bool leaf_has_name_cache(const cell* c) { return leaf_prefix_size(leaf_tag(c)) == 16; }

// The name cache, in front of the header of name leaves: the evaluator finds
// a name's definition or built-in row without a look-up by text.
struct leaf_cache {
  const void* entry;  // cached table entry, meaningful while gen matches
  uint64_t gen;       // generation of the table when the entry was cached
};
inline leaf_cache* cell_leaf_cache(cell* c) { return reinterpret_cast<leaf_cache*>(c) - 1; }
inline uint64_t leaf_cache_gen(const leaf_cache* lc) { return lc->gen; }
inline void leaf_cache_store(leaf_cache* lc, const void* entry, uint64_t gen) {
  lc->entry = entry;
  lc->gen = gen;
}

// The numeral word, in front of the header of every leaf whose tag is a
// digit: the leaf's value in binary, made once when the leaf is made and
// trusted after (the text stays the value that programs see).
//
// A small integer is one in [-(2^63-1), 2^63-1]: its text ("0", "17", "05"
// for -5) is at most 20 bytes long, and the word holds its value.  -2^63,
// whose magnitude has no signed 64-bit form, is a long integer like any
// other beyond the range.  By the text's length (cell_field 0 when unknown):
//
//   1 to 18 bytes: the value, or numeral_no_small when the text is no
//     canonical integer numeral (numbs "00...", other digit texts);
//   19 and 20 bytes: the value of a small integer (19 bytes: 10^18 or more,
//     or negative; 20 bytes: negative), else as for longer texts.  A limb
//     pointer is below 10^18 as an unsigned number (user-space addresses are
//     far below) and every such value is not, which tells the two apart;
//   longer text: null, or a pointer to the magnitude's base-10^9 limbs (a
//     `std::vector<uint32_t>` made with new, least significant limb first,
//     no zero limb at the top), which the numbers code attaches on first use
//     or when it makes the leaf from limbs, only to texts that are all
//     digits (so cached limbs also say that the text is a numeral); freed
//     with the leaf.  Bit 0 of the pointer set means that the text is
//     pending: a result made from limbs has only its first two bytes (the
//     sign "0" and the first digit) written until leaf_bytes first reads it,
//     so intermediate results that no one reads are never written as text.
//
// Read small integers with leaf_small_int; make integer leaves with
// hint_from_i64 (core/numbers/hint.h), which fills the word without parsing.
// Code that writes into a leaf's bytes after construction calls
// leaf_bytes_changed, which recomputes the word and drops the limbs (and, for
// a name, the name cache).
constexpr int64_t numeral_no_small = INT64_MIN;
constexpr uint64_t numeral_small_text = 20;  // longest text with a small word
// Texts of up to this many bytes hold nothing but a small word; of 19 and 20
// bytes, a word below numeral_limb_words (as unsigned) is a limb pointer.
constexpr uint64_t numeral_value_only_text = 18;
constexpr uint64_t numeral_limb_words = 1000000000000000000;  // 10^18
inline int64_t& cell_numeral_word(cell* c) { return reinterpret_cast<int64_t*>(c)[-1]; }
inline int64_t cell_numeral_word(const cell* c) { return reinterpret_cast<const int64_t*>(c)[-1]; }
// True for a digit leaf whose word is a small value or numeral_no_small
// (not a limb pointer or null).
inline bool cell_numeral_word_is_small(const cell* c) {
  uint64_t n = cell_field(c) - 1;
  if (n < numeral_value_only_text) return true;
  return n < numeral_small_text && static_cast<uint64_t>(cell_numeral_word(c)) >= numeral_limb_words;
}
inline bool leaf_text_pending(const cell* c) {
  return tag_is_digit(leaf_raw_bytes(c)[0]) && !cell_numeral_word_is_small(c) && (cell_numeral_word(c) & 1);
}
// The cached limbs of a long numeral leaf (null when none).
inline void* cell_numeral_limbs(const cell* c) { return reinterpret_cast<void*>(cell_numeral_word(c) & ~int64_t(1)); }
// Caches limbs in the word of a numeral leaf that is no small integer, the
// text pending or not.
void cell_numeral_limbs_store(cell* c, void* limbs, bool pending);
// An integer numeral leaf in [-(2^63-1), 2^63-1]: stores its value.
inline bool leaf_small_int(const cell* c, int64_t* v) {
  if (!cell_is_leaf(c) || !tag_is_digit(leaf_raw_bytes(c)[0])) return false;
  uint64_t n = cell_field(c) - 1;
  int64_t w = cell_numeral_word(c);
  // Texts of 19 and 20 bytes never hold numeral_no_small: one test of the
  // word's least value serves both kinds of length.
  uint64_t least = n < numeral_value_only_text ? 0 : numeral_limb_words;
  if (n >= numeral_small_text || w == numeral_no_small || static_cast<uint64_t>(w) < least) return false;
  *v = w;
  return true;
}
// A new integer numeral leaf of v (any v but -2^63 keeps its word), count 0.
cell* cell_leaf_int(int64_t v);
// The small word of a digit text of n bytes (numeral_no_small when the text
// is no canonical integer numeral in [-(2^63-1), 2^63-1]).
int64_t numeral_small_of_text(const unsigned char* t, int64_t n);
// After a write into the bytes of leaf c (the byte access built-ins): the
// numeral word is made again from the new text and cached limbs are dropped;
// a name leaf forgets its cached definition.
void leaf_bytes_changed(cell* c);
// How many times the text of a numeral leaf has been written since the
// process started: zero, as in nearly every program, lets a reader that
// noted a numeral leaf's value keep it.
extern uint64_t numeral_texts_written;
// How many times the text of any leaf has been written in place since the
// process started (every write through leaf_bytes_changed, and every call
// of a built-in that may write through an address, below): zero lets
// compiled code keep what it worked out once from literals
// (core/machine/compile.h), and interning keeps its marks while it stays
// the same (core/terms/intern.cpp).
extern uint64_t leaf_texts_written;
// Before a built-in that may write memory the program names by address
// (core/terms/registry.h): the address may lie in any leaf's text, so the
// call counts as a write into a leaf's text.  Which leaf, if any, is not
// known, so no leaf's own facts (a numeral's word) are made again.
inline void leaf_texts_written_through_address() { ++leaf_texts_written; }

// ((h a) b) with h a leaf whose first byte is `head`: a pair of the prelude's
// J or V (only that first byte is tested).
inline bool cell_is_pair(const cell* c, unsigned char head) {
  if (cell_is_leaf(c)) return false;
  const cell* f = cell_left(c);
  return !cell_is_leaf(f) && leaf_tag(cell_left(f)) == head;
}

// Raw cell constructors: a new cell with reference count 0.
cell* cell_leaf_cstr(const char* text);
cell* cell_leaf_str(const str& s);
cell* cell_leaf_bytes(const void* bytes, int64_t n);
// The leaf whose text is the one byte b, as cell_leaf_bytes makes it.
cell* cell_leaf_byte(unsigned char b);
// A leaf block of n text bytes (plus the NUL) whose first byte is tag (the
// prefix in front of the header depends on it), the rest unset, count 0.
// Leaves must come from these constructors (never from malloc directly).
cell* cell_leaf_alloc(int64_t n, unsigned char tag);
// cell_leaf_alloc in a block with room for up to `room` bytes from the
// first text byte on (room > n): a text that grows in place later (an
// appended byte string) has its room to spare there.  The room is only a
// speed-up: where the memory for it cannot be had, the block has less, down
// to none (leaf_room tells).
cell* cell_leaf_alloc_room(int64_t n, unsigned char tag, int64_t room);
// The bytes that leaf c's block holds from its first text byte on: its text
// and NUL, and whatever room the block has after them (a pool block's
// rounding, the general allocator's, a large block's last page, or room
// asked for by cell_leaf_alloc_room).  A leaf's text may grow within it.
int64_t leaf_room(const cell* c);
// The room, from the first text byte on, that a leaf growing by appends (a
// byte string, bracket data, an array) asks for when it must move to hold
// `need` bytes: as many again, so that a loop of appends copies each byte a
// bounded number of times, but no more than `most` (the longest such leaf
// needs) and at least a leaf pool's largest block.
inline int64_t leaf_growth_room(int64_t need, int64_t most) {
  constexpr int64_t least = 56;  // what a leaf pool's largest block (64 bytes) holds after the header
  int64_t room = 2 * need < most ? 2 * need : (need > most ? need : most);
  return room > least ? room : least;
}
// A new leaf of c's tag, count 0, in a block with room for `room` bytes
// from the first text byte on (room >= need; the room is only a speed-up,
// as cell_leaf_alloc_room's: where it cannot be had the block has less,
// down to `need`), into which the first `keep` text bytes of c are copied.
// c is left as it was.
cell* cell_leaf_moved(cell* c, int64_t keep, int64_t need, int64_t room);
// The block that a leaf growing by appends writes its next `need` bytes
// (counted from the first text byte on) into, the leaf being one that
// nothing else holds: c itself when its block has room for them, otherwise
// cell_leaf_moved with room to spare (leaf_growth_room, up to `most`), or
// with none when `spare` is false (a first append to an empty text: as
// likely a text of its own as the start of a loop, which then grows it
// again).
inline cell* cell_leaf_grow(cell* c, int64_t keep, int64_t need, int64_t most, bool spare) {
  if (need <= leaf_room(c)) return c;
  return cell_leaf_moved(c, keep, need, spare ? leaf_growth_room(need, most) : need);
}
// For a leaf filled in place after cell_leaf_alloc, once its n text bytes
// are written: a digit or "[" leaf caches its text length in its field (0
// when the length does not fit, where a "[" leaf's length is kept aside for
// as long as the leaf lives), a digit leaf its numeral word.
void cell_leaf_finish(cell* c, int64_t n);
// Array leaf storage: header, tag byte, n slots; count 0, field n.
cell* cell_array_alloc(int64_t n);
cell* cell_app_alloc();
// Frees an application cell whose two parts the caller has taken over
// (their references with them): a list cell taken apart at its last use.
void cell_app_dispose(cell* c);

struct value {
  cell* c;

  value() : c(nullptr) {}
  // Adopts one reference that the caller already owns.
  explicit value(cell* x) : c(x) {}
  value(const value& o) : c(o.c) {
    if (c) cell_retain(c);
  }
  value(value&& o) noexcept : c(o.c) { o.c = nullptr; }
  value& operator=(const value& o) {
    if (o.c) cell_retain(o.c);
    cell* old = c;
    c = o.c;
    cell_release(old);
    return *this;
  }
  value& operator=(value&& o) noexcept {
    if (this != &o) {
      cell* old = c;
      c = o.c;
      o.c = nullptr;
      cell_release(old);
    }
    return *this;
  }
  ~value() { cell_release(c); }
  // The cell, for the queries: reading it neither retains nor releases.
  operator const cell*() const { return c; }
  // Gives up ownership of the cell without releasing it.
  cell* take() {
    cell* x = c;
    c = nullptr;
    return x;
  }
};

// A value holding a new reference to the cell.
inline value value_of(cell* x) {
  cell_retain(x);
  return value(x);
}

value leaf_from_cstr(const char* text);
value leaf_from_str(str s);
value leaf_from_bytes(const void* bytes, int64_t n);
value leaf_eight();
inline value value_copy(const value& v) { return v; }
void value_release(value v);
void value_assign(value& dst, const value& src);

value app_make(value g, value x);
inline value apply1(value g, value x) { return app_make(static_cast<value&&>(g), static_cast<value&&>(x)); }
value apply2(value g, value x, value y);
value apply3(value g, value x, value y, value z);

value value_left(const value& v);
value value_right(const value& v);
str leaf_text(const value& v);
// The payload size of a leaf in bytes; 0 for an application.  A bracket
// leaf's is kept however long its text (made or grown through
// cell_leaf_finish), so that reading it never scans the text.
int64_t leaf_size(const cell* c);
// The bytes that leaf_size has read since the start to find the length of a
// bracket leaf that keeps none, for tests that bound the work of joins.
int64_t leaf_length_bytes_scanned();
// True when c is a leaf whose text is exactly the NUL-terminated text.
bool leaf_is(const cell* c, const char* text);
// Number of application cells currently alive (pool statistics for tests).
int64_t cell_apps_alive();
