// Bracket data: the language's tree data.
//
// Bracket data is held in one of two forms.  A bracket leaf is a leaf whose
// text is "[" e1 ... ek "]": each element is a balanced bracket group or one
// bare byte other than "[" and "]", which stands for the byte's bracket name
// (core/values/charnames.h).  A bracket-data application (L R) stands for L with R
// appended as its last element; appending is thus a constant-time
// application and the joined text is only built when something reads it.
//
// Every text written here spells an element that is a byte's bracket name
// as that single byte; every element handed out is the name's tree.
//
// A bracket leaf that nothing else holds may be extended in place by
// zits_append, which keeps room to spare in its block as byte strings do.
//
// All operations consume their `str` and `value` arguments.  Chains of
// applications of any length (a program can append ten million elements one
// at a time) and nesting of any depth are walked with explicit stacks.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/terms/cell.h"
#include "support/str.h"

// ---- texts --------------------------------------------------------------
// A text t below is a well-formed bracket text with its outer brackets.

// Index in t where the last element begins; t must not be "[]".
int64_t zits_text_last_open(str t);
// t without its last element.
str zits_text_init(str t);
// The last element of t as a bracket text (a bare byte gives its name).
str zits_text_last(str t);

// ---- values -------------------------------------------------------------

// The bracket leaf "[" s "]"; s is trusted to be a list of elements.
value zits_make(str s);
// True when the brackets of the n bytes at p balance: the depth never falls
// below zero and ends at zero.
bool zits_text_balances(const unsigned char* p, int64_t n);
// Whether storing the w bytes at b over bytes at to at + w - 1 of the
// balanced text t keeps it balanced: the brackets stored weigh what they
// replace and none closes a group before it opens.  Reads t up to `at` only
// when the stored bytes dip deeper than the replaced ones.
bool zits_store_balances(const unsigned char* t, int64_t at, const unsigned char* b, int64_t w);
// The same from n bytes at body.
value zits_make_bytes(const void* body, int64_t n);
// The same from the na bytes at a followed by the nb bytes at b.
value zits_from_two(const void* a, int64_t na, const void* b, int64_t nb);
// The bracket leaf z followed by the n bytes at b, which are trusted to be
// elements, z being one that nothing else holds (its caller's handle is its
// only holder that reads it again): z itself, extended, when its block has
// room, else a new leaf whose block has room for as many bytes again (z is
// dropped), as post_append does for byte strings, which also refuses a text
// past the byte limit.  b must not point into z.
value zits_append(value z, const void* b, int64_t n);
// True for the bracket leaf "[]"; v must be bracket data.
bool zits_is_empty(const value& v);
// All elements but the last / the last element; v must be non-empty
// bracket data.
value zits_left(value v);
value zits_rght(value v);
// The same data as one bracket leaf (a leaf is returned as it is).
value zits_flatten(value v);
// The flattened text without its outer brackets.
str zits_text(const value& v);
// The J tree: "K" for empty data, ((J init) last) otherwise.
value zits_to_jtree(value v);
// Elements up to the last one that is a byte's name stay in one leaf; every
// later element, packed itself, is appended by its own application.
value zits_pack(value v);
// Sum of the text lengths of the bracket leaves that make up v.
int64_t zits_size(const value& v);

// ---- joining trees of texts -----------------------------------------------
//
// The flattening walk, shared with readers of other tree shapes that join
// texts the same way (the J-tree reader): a node is either a text (a whole
// bracket text), or a pair whose second part is appended as the last
// element of the first part's text, or a failure.

enum class zits_part_kind { text, pair, fail };

struct zits_part {
  zits_part_kind kind;
  const unsigned char* bytes;  // text: the bracket text
  int64_t size;
  cell* first;  // pair: the list
  cell* second;  // pair: the element appended to it
};

using zits_reader = zits_part (*)(cell* c);

// The walk, in steps, so that a reader of the joined text (a comparison)
// can stop where its answer is decided: in-order down the first parts,
// every pair waits on a stack while its first part is written; then its
// closing "]" is dropped, its second part is written in its place as one
// element, and the "]" goes back.  An element whose text turns out to be a
// byte's name is rewritten as that byte when it ends; the bytes before the
// first element that may still be (at most 24 bytes of brackets so far)
// never change again: they are settled.  A text is written at most `piece`
// bytes a step.
struct zits_walk {
  zits_walk(cell* root, zits_reader read);
  // One step; false once the walk has ended (done or failed).
  bool step(int64_t piece);
  // Steps until the walk ends.  False when the reader failed on some node
  // (text then holds a partial text).
  bool finish();
  // Bytes of text, counted from the start of the joined text, that no
  // later step changes: all of them once done.
  int64_t settled() const;
  // Forgets the text before `upto` (at most settled()): a reader that has
  // taken those bytes keeps the buffer short.
  void drop(int64_t upto);

  std::string text;      // the joined text from byte `base` on
  int64_t base = 0;
  bool done = false, failed = false;

 private:
  void write(const unsigned char* p, int64_t n);
  void open_element();
  void close_element();
  zits_reader read;
  cell* next;            // the node to walk down next, or null
  const unsigned char* piece_bytes = nullptr;  // the rest of a text being written
  int64_t piece_left = 0;
  std::vector<uintptr_t> pairs;  // second parts; the low bit: being written
  std::vector<int64_t> starts;   // where each element being written starts
  size_t unsettled = 0;          // starts from this index on may still fold
};

// Appends the joined text of the tree at root to out.  False (out then
// holds a partial text) when the reader fails on some node.
bool zits_join(cell* root, zits_reader read, std::string& out);

// The order of the flattened texts of two bracket data, without their
// outer brackets, in byte-text order: negative, 0 or positive.  Only as
// much of either is read (a leaf's text in place, data made of parts
// joined a piece at a time) as the first byte that differs or the end of
// the shorter decides.
int zits_compare(const value& a, const value& b);
// The bytes that making, extending and flattening bracket data has
// written since the start, for tests that bound the work of joins and
// comparisons.
int64_t zits_bytes_written();

// The byte whose bracket name is the text of n bytes at p, or -1.
int zits_name_byte(const unsigned char* p, int64_t n);
// The bracket name of byte b; "[" and "]" have none (a failed check).
const str& zits_byte_name(unsigned char b);
