// Element access by position: look reads one element, cork returns the value
// with one element replaced (in place when nothing else holds it), trim cuts
// a slice.  The elements are the bytes of a byte string, the bytes of the
// text of bracket data between its outer brackets, the slots of an array,
// the bits of a number's bit list and the 64 bits of a real's image.
#include "builtins/language/arith_dispatch.h"
#include "builtins/families.h"
#include "builtins/frame.h"
#include "builtins/language/by_kind.h"
#include "builtins/language/operands.h"
#include "core/numbers/bits.h"
#include "core/terms/shapes.h"
#include "core/values/cray.h"
#include "core/numbers/hint.h"
#include "core/values/post.h"
#include "core/values/zits.h"

namespace {

// A bit set at i, above a number of `len` bits, may lengthen it only as far
// as its numeral can be held and written within the limits (after a read
// that costs `read`); a position beyond gives Z.  The new binary is a power
// of two above the old number, which converts faster than most.
bool number_position_fits(int64_t i, int64_t len, double read) {
  double bits = static_cast<double>(i) + 2;
  return size_fits(digits_of_bits(bits), static_cast<double>(number_digit_limit)) &&
         cost_fits(read + cost_power_of_two_to_numeral(bits, static_cast<double>(len)));
}

// A leaf whose first byte is K (true) or H (false) as a bit; -1 otherwise.
int bit_leaf(const value& v) {
  if (!cell_is_leaf(v.c)) return -1;
  unsigned t = leaf_raw_bytes(v.c)[0];
  return t == tags::yes ? 1 : t == tags::no ? 0 : -1;
}

// The position of one of n elements, counted from the end when negative;
// false when it falls outside them.
bool element_position(int64_t& i, int64_t n) { return position_from_end(i, n) && i < n; }

// The low eight bits of a sound integer; -1 for anything else.
int byte_arg(const value& v) {
  int64_t n;
  return position_arg(v, &n) ? static_cast<int>(n & 0xff) : -1;
}

// ---- look ---------------------------------------------------------------------------

value look_bytes(const unsigned char* p, int64_t n, int64_t i) {
  if (!element_position(i, n)) return leaf_z();
  return hint_from_i64(p[i]);
}

value look_real(const value& x, int64_t i) {
  if (!position_from_end(i, 64) || i > 64) return leaf_z();
  if (i == 64) return leaf_bool(false);
  return leaf_bool((real_image(x) >> i) & 1);
}

value look_number(const value& x, int64_t i) {
  // A numeral's low bits, and those above its top, need no conversion.
  int bit;
  if (cell_is_leaf(x.c) && numeral_bit_known(leaf_bytes(x.c), leaf_size(x.c), i, &bit) && leaf_is_numeral(x.c))
    return leaf_bool(bit);
  str bits;
  if (!number_bitstr(x, &bits)) return leaf_z();
  if (!position_from_end(i, bitstr_length(bits))) return leaf_z();
  return leaf_bool(bits_get(i, bits) != 0);
}

constexpr kind_cases<const value&, int64_t> look_cases = {
    .real = look_real,
    .post = [](const value& x, int64_t i) { return look_bytes(post_payload(x), post_size(x), i); },
    .cray = [](const value& x, int64_t i) { return element_position(i, cray_count(x)) ? cray_get(x, i) : leaf_z(); },
    .zits = [](const value& x, int64_t i) {
      zits_body t(x);
      return look_bytes(t.p, t.n, i);
    },
    .numb = look_number,
    .hint = look_number,
};

value look_of(const value& x, kind k, int64_t i) { return by_kind(k, look_cases, x, i); }

value* look_fn(value* out, value* app) {
  builtin_args b(app);
  int64_t i;
  if (!position_arg(b.arg[1], &i)) return builtin_return(out, leaf_z());
  return builtin_return(out, look_of(b.arg[0], b.kind(0), i));
}

// look of a byte string or an array at a position held as an integer: the
// handler's answer; anything else is left to it.
bool look_direct(const direct_arg* a, direct_arg* out) {
  int64_t i;
  if (!direct_int(a[1], &i) || !a[0].c) return false;
  const cell* x = a[0].c;
  switch (leaf_tag(x)) {
    case tags::post: {
      const unsigned char* bytes;
      int64_t n = post_view(value_of(const_cast<cell*>(x)), &bytes);
      if (!element_position(i, n)) *out = {leaf_z().take(), 0};
      else *out = {nullptr, bytes[i]};
      return true;
    }
    case tags::cray: {
      value s = value_of(const_cast<cell*>(x));
      *out = {(element_position(i, cray_count(s)) ? cray_get(s, i) : leaf_z()).take(), 0};
      return true;
    }
    default:
      return false;
  }
}

// ---- cork ---------------------------------------------------------------------------

value cork_post(const value& x, int64_t i, const value& v, bool in_place) {
  int byte = byte_arg(v);
  if (byte < 0) return leaf_z();
  int64_t n = post_size(x);
  if (!element_position(i, n)) return leaf_z();
  if (in_place) {
    const_cast<unsigned char*>(post_payload(x))[i] = static_cast<unsigned char>(byte);
    return x;
  }
  value copy = post_from_bytes(post_payload(x), n);
  const_cast<unsigned char*>(post_payload(copy))[i] = static_cast<unsigned char>(byte);
  return copy;
}

value cork_zits(const value& x, int64_t i, const value& v, bool in_place) {
  int byte = byte_arg(v);
  // A bracket written as a bare byte would leave the text unbalanced.
  if (byte < 0 || byte == '[' || byte == ']') return leaf_z();
  zits_body t(x);
  if (!element_position(i, t.n)) return leaf_z();
  if (t.p[i] == '[' || t.p[i] == ']') return leaf_z();
  if (in_place) {
    leaf_bytes(x.c)[1 + i] = static_cast<unsigned char>(byte);
    return x;
  }
  value copy = zits_make_bytes(t.p, t.n);
  leaf_bytes(copy.c)[1 + i] = static_cast<unsigned char>(byte);
  return copy;
}

value cork_cray(const value& x, int64_t i, const value& v, bool in_place) {
  int64_t n = cray_count(x);
  if (!element_position(i, n)) return leaf_z();
  if (in_place) {
    cray_set(x, i, v);
    return x;
  }
  value copy = cray_clone(x);
  cray_set(copy, i, v);
  return copy;
}

value cork_real(const value& x, int64_t i, const value& v) {
  if (i < -64 || i > 63) return leaf_z();
  int bit = bit_leaf(v);
  if (bit < 0) return leaf_z();
  position_from_end(i, 64);
  uint64_t image = real_image(x) & ~(uint64_t(1) << i);
  return real_of_image(image | (uint64_t(bit) << i));
}

value cork_number(const value& x, int64_t i, const value& v) {
  int bit = bit_leaf(v);
  if (bit < 0) return leaf_z();
  // The result is read and written again as a numeral.
  double read = number_read_cost(x), write = cost_binary_to_numeral(number_size_bits(x) + 2);
  if (!cost_fits(read + write)) return leaf_z();
  str bits;
  if (!number_bitstr(x, &bits)) return leaf_z();
  int64_t len = bitstr_length(bits);
  if (!position_from_end(i, len)) return leaf_z();
  if (i > len) {
    // Clearing a bit above the end marker changes nothing; setting one
    // lengthens the list.
    if (bit && !number_position_fits(i, len, read)) return leaf_z();
    if (bit) bits_set(i, 1, bits);
  } else {
    bits_set(i, bit, bits);
  }
  bits = bits_trim(bits);
  if (bits_is_zero(bits)) return leaf_z();
  return bitstr_to_value(bits);
}



// ---- trim ---------------------------------------------------------------------------

// Adjusts the slice [a, b) against a length; false when it is not a slice.
bool slice_fits(int64_t& a, int64_t& b, int64_t len) {
  return position_from_end(a, len) && position_from_end(b, len) && a <= b && b <= len;
}

value trim_post(const value& s, int64_t a, int64_t b) {
  if (a == b) return post_from_bytes("", 0);
  if (!slice_fits(a, b, post_size(s))) return leaf_z();
  return post_from_bytes(post_payload(s) + a, b - a);
}

value trim_zits(const value& s, int64_t a, int64_t b) {
  if (a == b) return leaf_from_cstr("[]");
  zits_body t(s);
  if (!slice_fits(a, b, t.n) || !zits_text_balances(t.p + a, b - a)) return leaf_z();
  return zits_make_bytes(t.p + a, b - a);
}

value trim_cray(const value& s, int64_t a, int64_t b) {
  if (!slice_fits(a, b, cray_count(s))) return leaf_z();
  return cray_slice(s, a, b - a);
}

value* trim_fn(value* out, value* app) {
  builtin_args b(app);
  int64_t from, to;
  if (!position_arg(b.arg[1], &from) || !position_arg(b.arg[2], &to)) return builtin_return(out, leaf_z());
  static constexpr kind_cases<const value&, int64_t, int64_t> trim_cases = {
      .post = trim_post, .cray = trim_cray, .zits = trim_zits};
  return builtin_return(out, by_kind(b.kind(0), trim_cases, b.arg[0], from, to));
}

}  // namespace

value* cork_handler(value* out, value* app) {
  builtin_args b(app);
  int64_t i;
  if (!position_arg(b.arg[1], &i)) return builtin_return(out, leaf_z());
  return builtin_return(out, cork_value(b.arg[0], b.kind(0), i, b.arg[2], value_unshared(b, 0)));
}

// A switch, not a table of cases: the machine calls this at every cork of
// compiled code, and the switch lets the compiler inline each case (a table
// of cases cost 0.7% of the instructions of bench/programs/sieve).
value cork_value(const value& x, kind k, int64_t i, const value& v, bool in_place) {
  switch (k) {
    case kind::post: return cork_post(x, i, v, in_place);
    case kind::zits: return cork_zits(x, i, v, in_place);
    case kind::cray: return cork_cray(x, i, v, in_place);
    case kind::real: return cork_real(x, i, v);
    case kind::hint:
    case kind::numb: return cork_number(x, i, v);
    case kind::void_:
      break;
  }
  return leaf_z();
}

const builtin_row element_rows[] = {
    {"look", 2, look_fn, look_direct}, {"cork", 3, cork_handler}, {"trim", 3, trim_fn}, {nullptr, 0, nullptr},
};
