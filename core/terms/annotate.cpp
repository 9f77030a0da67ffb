#include "core/terms/annotate.h"

#include <vector>

#include "core/terms/definitions.h"
#include "core/terms/names.h"
#include "core/terms/shapes.h"

void cell_set_arity(cell* c, int64_t e) {
  CHECK_B(e >= -52 && e <= 11);
  c->header = (c->header & ~cell_arity_mask) | (static_cast<uint64_t>(e + 52) << cell_arity_shift);
}

void cell_set_field(cell* c, uint64_t x) {
  CHECK_B(x < cell_field_limit);
  cell_field_store(c, x);
}

static void cell_set_zits_mark(cell* c) {
  c->header = (c->header & ~(cell_arity_mask | cell_pending_bit)) | cell_pending_bit;
}

int64_t cell_lambda_count(const cell* d) {
  int64_t n = 0;
  for (; value_form(d) == form::lambda; d = cell_right(d)) ++n;
  return n;
}

int64_t name_arity_of(const cell* d) {
  int64_t n = cell_lambda_count(d);
  return n < 11 ? n : 11;
}

static void annotate_leaf(cell* c) {
  unsigned t = leaf_raw_bytes(c)[0];
  // Numerals, reals and byte strings are data, never names: their text
  // (a whole byte string) is not copied to be looked up.
  if (t == tags::backquote || t == tags::cray || t == tags::memo || t == tags::post || t == tags::real || tag_is_digit(t))
    return cell_set_arity(c, 1);
  if (t == tags::raised) return cell_set_arity(c, 2);
  if (t == tags::bracket) return cell_set_zits_mark(c);
  // A defined one-byte name is a plain name: its entry decides at once.
  if (t != 0 && leaf_raw_bytes(c)[1] == 0) {
    if (cellmap_node* n = definitions_byte_node(static_cast<unsigned char>(t)))
      return cell_set_arity(c, name_arity_of(n->val.c));
  }
  str text = leaf_text(value_of(c));
  if (!name_is_plain(text)) return cell_set_arity(c, 1);
  if (const value* d = definitions_lookup(text)) return cell_set_arity(c, name_arity_of(d->c));
  CHECK_B(str_len(text) <= 1);
  unsigned b = str_bytes(text)[0];
  CHECK_B(static_cast<signed char>(b) >= 'a');
  CHECK_B(b <= 'z');
  cell_set_arity(c, 11);
  cell_set_field(c, uint64_t(1) << (b - 'a'));
}

bool cell_is_undefined_name(const cell* c) {
  if (!cell_is_leaf(c)) return false;
  unsigned t = leaf_bytes(c)[0];
  if (t == tags::backquote || t == tags::cray || t == tags::memo || t == tags::raised || t == tags::bracket) return false;
  str text = leaf_text(value_of(const_cast<cell*>(c)));
  return str_len(text) > 0 && name_is_plain(text) && !name_is_variable(text) && !definitions_lookup(text);
}

// Put inline where applications are annotated one by one as they are made
// (substitution and the register machine make one at nearly every step).
static inline __attribute__((always_inline)) void annotate_app(cell* c) {
  cell* g = cell_left(c);
  cell* x = cell_right(c);
  bool gz = cell_is_zits_mark(g), xz = cell_is_zits_mark(x);
  if (gz && xz) {
    cell_set_zits_mark(c);
    uint64_t fg = cell_field(g), fx = cell_field(x);
    cell_field_store(c, (fg >= 2 && fx >= 2 && fg + fx < cell_field_limit) ? fg + fx : 0);
    return;
  }
  int64_t a;
  if (gz) {
    a = 0;
  } else {
    a = cell_arity(g);
    if (a != 11 && a > -51) a -= 1;
  }
  int64_t ax = xz ? 1 : cell_arity(x);
  cell_set_arity(c, a);
  if (!cell_is_leaf(g) && leaf_has_tag(cell_left(g), tags::lambda)) {
    cell_field_store(c, cell_mask(x) & ~cell_mask(g));
    return;
  }
  bool pend = (!gz && cell_pending(g)) || (!xz && cell_pending(x)) || ax < 1;
  if (pend) c->header |= cell_pending_bit;
  uint64_t mask;
  if (cell_is_leaf(g)) {
    mask = cell_mask(g) | cell_mask(x);
  } else {
    cell* l = cell_left(g);
    if (cell_is_leaf(l)) {
      mask = leaf_raw_bytes(l)[0] == tags::brace ? cell_mask(x) : (cell_mask(g) | cell_mask(x));
    } else if (leaf_has_tag(cell_left(l), tags::brace)) {
      mask = (cell_mask(x) & ~cell_mask(cell_right(l))) | cell_mask(g);
    } else {
      mask = cell_mask(g) | cell_mask(x);
    }
  }
  cell_field_store(c, mask);
}

namespace {
// A fresh application of left to right (both annotated, their references
// taken over), annotated itself.
[[gnu::always_inline]] inline cell* app_new_annotated(cell* left, cell* right) {
  auto* a = reinterpret_cast<app_cell*>(cell_app_alloc());
  a->header = 1;
  a->left = left;
  a->right = right;
  cell* c = reinterpret_cast<cell*>(a);
  annotate_app(c);
  return c;
}
}  // namespace

value app_make_annotated(value g, value x) {
  CHECK_B(g.c != nullptr);
  CHECK_B(x.c != nullptr);
  value_annotate(g.c);
  value_annotate(x.c);
  return value(app_new_annotated(g.take(), x.take()));
}

namespace {
// The headers of (j h) and ((j h) r) as annotate_app makes them, for a leaf
// j and parts h and r that are final, closed and not bracket data (r may be
// j itself, a list's stand-in rest).  Of such parts the annotator reads
// nothing more, so both headers follow from j's header and first two bytes
// alone: they are worked out once and copied for every further cell that
// the register machine builds with the same head, a few heads at a time
// (a list's J, a pair's V).
struct list_cell_headers {
  uint64_t j_header = 0;  // without the count; 0 while nothing is kept
  unsigned char j_bytes[2] = {0, 0};
  uint64_t inner = 0;
  uint64_t outer = 0;
};
list_cell_headers kept_list_headers[4];
list_cell_headers& kept_for(const cell* j) {
  unsigned b = leaf_raw_bytes(j)[0];
  return kept_list_headers[(b ^ (b >> 2)) & 3];
}

bool element_is_plain(const cell* h) {
  return !cell_is_zits_mark(h) && !cell_pending(h) && cell_arity(h) >= 1 && cell_mask(h) == 0;
}

bool headers_fit(const list_cell_headers& k, const cell* j) {
  return k.j_header == (j->header & ~cell_count_mask) && k.j_bytes[0] == leaf_raw_bytes(j)[0] &&
         k.j_bytes[1] == leaf_raw_bytes(j)[1];
}

[[gnu::always_inline]] inline cell* app_new_with_header(cell* left, cell* right, uint64_t header) {
  auto* a = reinterpret_cast<app_cell*>(cell_app_alloc());
  a->header = header;
  a->left = left;
  a->right = right;
  return reinterpret_cast<cell*>(a);
}

// The list cell annotated step by step (its headers kept for the next cells
// of the same head when its parts are plain); apart, so that the common
// case below saves no registers for it.
[[gnu::noinline]] cell* list_cell_annotated(cell* j, cell* h, cell* rest, bool plain) {
  uint64_t j_header = j->header & ~cell_count_mask;
  unsigned char b0 = leaf_raw_bytes(j)[0], b1 = leaf_raw_bytes(j)[1];
  cell* outer = app_new_annotated(app_new_annotated(j, h), rest);
  if (plain) kept_for(j) = {j_header, {b0, b1}, cell_left(outer)->header, outer->header};
  return outer;
}
}  // namespace

cell* cell_leaf_int_annotated(int64_t v) {
  cell* c = cell_leaf_int(v);
  cell_set_arity(c, 1);
  return c;
}

cell* list_cell_make(cell* j, cell* h, cell* rest) {
  CHECK_B(j != nullptr && h != nullptr && rest != nullptr);
  value_annotate(j);
  value_annotate(h);
  value_annotate(rest);
  bool plain = cell_is_leaf(j) && element_is_plain(h) && (rest == j || element_is_plain(rest));
  if (plain) {
    const list_cell_headers& k = kept_for(j);
    if (headers_fit(k, j)) return app_new_with_header(app_new_with_header(j, h, k.inner), rest, k.outer);
  }
  return list_cell_annotated(j, h, rest, plain);
}

value app_replace_right(cell* c, value x) {
  CHECK_B(!cell_is_leaf(c) && !cell_is_zits_mark(c) && x.c != nullptr);
  value_annotate(x.c);
  auto* a = reinterpret_cast<app_cell*>(c);
  value old(a->right);
  a->right = x.take();
  c->header &= ~cell_pending_bit;
  annotate_app(c);
  return old;
}

cell* app_open(value g, cell* slot) {
  CHECK_B(g.c != nullptr);
  value_annotate(g.c);
  auto* a = reinterpret_cast<app_cell*>(cell_app_alloc());
  a->header = 1;
  a->left = g.take();
  a->right = slot;
  return reinterpret_cast<cell*>(a);
}

cell* app_close(cell* c, value x) {
  CHECK_B(x.c != nullptr);
  value_annotate(x.c);
  auto* a = reinterpret_cast<app_cell*>(c);
  cell* slot = a->right;
  a->right = x.take();
  annotate_app(c);
  return slot;
}

// Post-order walk with an explicit stack: function part, then argument
// part, then the application itself.  Terms can be millions of cells deep.
// The common case, an application whose parts are annotated already, needs
// no stack; the stack is kept between calls so that it is not allocated anew.
void cell_annotate_walk(cell* root) {
  if (cell_annotated(root)) return;
  if (cell_is_leaf(root)) return annotate_leaf(root);
  // Parts that are leaves or annotated need no stack.
  cell* l = cell_left(root);
  cell* r = cell_right(root);
  if ((cell_annotated(l) || cell_is_leaf(l)) && (cell_annotated(r) || cell_is_leaf(r))) {
    if (!cell_annotated(l)) annotate_leaf(l);
    if (!cell_annotated(r)) annotate_leaf(r);
    return annotate_app(root);
  }
  static std::vector<cell*> spare;
  std::vector<cell*> stack;
  stack.swap(spare);  // a nested call (none is expected) would find it empty
  stack.clear();
  stack.push_back(root);
  while (!stack.empty()) {
    cell* c = stack.back();
    if (cell_annotated(c)) {
      stack.pop_back();
    } else if (cell_is_leaf(c)) {
      annotate_leaf(c);
      stack.pop_back();
    } else if (!cell_annotated(cell_left(c))) {
      stack.push_back(cell_left(c));
    } else if (!cell_annotated(cell_right(c))) {
      stack.push_back(cell_right(c));
    } else {
      annotate_app(c);
      stack.pop_back();
    }
  }
  if (stack.capacity() <= 4096) stack.swap(spare);
}

void value_expect_zits(const cell* c) { CHECK_B(value_is_zits(c)); }

namespace {
constexpr bool affine_byte(unsigned b) {
  switch (b) {
    case '&': case 'A': case 'B': case 'C': case 'D': case 'E': case 'F': case 'H': case 'I': case 'J': case 'K':
    case 'L': case 'N': case 'Q': case 'R': case 'T': case 'U': case 'V': case 'X': case 'Z': case '|':
      return true;
    default:
      return false;
  }
}

constexpr uint64_t affine_word(unsigned w) {
  uint64_t bits = 0;
  for (unsigned i = 0; i < 64; ++i)
    if (affine_byte(w * 64 + i)) bits |= uint64_t(1) << i;
  return bits;
}
}  // namespace

const uint64_t affine_head_bytes[4] = {affine_word(0), affine_word(1), affine_word(2), affine_word(3)};

bool head_is_affine_app(const cell* c) {
  while (!cell_is_leaf(c)) {
    value_annotate(c);
    if (cell_is_zits_mark(c)) return false;
    c = cell_left(c);
  }
  return head_byte_is_affine(leaf_raw_bytes(c)[0]);
}

