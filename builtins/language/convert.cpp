// Conversions between kinds: to a byte string (init), to a real (real), to
// bracket data (zits), and between a byte string and its escaped bracket
// form in both directions (cape).
#include <cstdlib>
#include <cstring>
#include <string>

#include "builtins/families.h"
#include "builtins/language/arith_dispatch.h"
#include "builtins/language/by_kind.h"
#include "builtins/frame.h"
#include "builtins/language/operands.h"
#include "core/numbers/bits.h"
#include "core/values/cray.h"
#include "core/numbers/hint.h"
#include "core/values/post.h"
#include "core/values/printer.h"
#include "core/numbers/real.h"
#include "core/values/encodings.h"
#include "core/values/zits.h"

namespace {

// The low eight bits of a sound integer; false for a malformed list.
bool hint_low_byte(const value& x, unsigned char* b) {
  if (!value_is_number_list(x)) return false;
  *b = static_cast<unsigned char>(hint_to_i64(x) & 0xff);
  return true;
}

constexpr kind_cases<const value&> init_cases = {
    .real = [](const value& x) { return post_from_bytes(leaf_bytes(x.c) + 1, 8); },
    .post = [](const value& x) { return x; },
    .zits = [](const value& x) { return post_make(zits_text(x)); },
    .hint = [](const value& x) {
      unsigned char byte;
      return hint_low_byte(x, &byte) ? post_of_byte(byte) : leaf_z();
    },
    .void_ = [](const value& x) { return jbytes_is(x) ? post_make(jbytes_text(x)) : leaf_z(); },
};

value* init_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, by_kind(b.kind(0), init_cases, b.arg[0]));
}

// init of an integer held in a register or as a small numeral: the
// handler's answer, without the application (a loop that builds a byte
// string a byte at a time makes one at every step).
bool init_direct(const direct_arg* a, direct_arg* out) {
  int64_t v;
  if (!direct_int(a[0], &v)) return false;
  *out = {post_of_byte(static_cast<unsigned char>(v & 0xff)).take(), 0};
  return true;
}

constexpr kind_cases<const value&> real_cases = {
    .real = [](const value& x) { return x; },
    // The payload is followed by the leaf's NUL byte.
    .post = [](const value& x) { return real_from_double(std::strtod(reinterpret_cast<const char*>(post_payload(x)), nullptr)); },
    .zits = [](const value& x) { return real_from_double(std::atof(str_chars(zits_text(x)))); },
    .numb = [](const value& x) { return value_is_number_list(x) && real_promotion_fits(x) ? numb_to_real(x) : leaf_z(); },
    .hint = [](const value& x) { return value_is_number_list(x) && real_promotion_fits(x) ? hint_to_real(x) : leaf_z(); },
    .void_ = [](const value& x) {
      if (!vword_is(x)) return leaf_z();
      str bytes = vword_bytes(x);
      uint64_t image;
      std::memcpy(&image, str_bytes(bytes), 8);
      return real_of_image(image);
    },
};

value* real_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, by_kind(b.kind(0), real_cases, b.arg[0]));
}

// real of an integer held in a register, or of a real: the handler's answer.
bool real_direct(const direct_arg* a, direct_arg* out) {
  int64_t v;
  if (direct_int(a[0], &v)) {
    *out = {real_from_double(static_cast<double>(v)).take(), 0};
    return true;
  }
  if (leaf_tag(a[0].c) != tags::real) return false;
  *out = {value_of(const_cast<cell*>(a[0].c)).take(), 0};
  return true;
}

// Bracket data of one byte: a bare character, or the escape of a bracket.
value zits_of_byte(unsigned char byte) {
  if (byte == '[') return leaf_from_cstr("[[q]]");
  if (byte == ']') return leaf_from_cstr("[[r]]");
  return zits_make_bytes(&byte, 1);
}

// A bracket leaf of a whole bracket text whose brackets balance; Z for a
// text that would not read back as bracket data (a leaf text inside it may
// hold any bytes).
value zits_of_text(str t) {
  if (!zits_text_balances(str_bytes(t), str_len(t))) return leaf_z();
  return leaf_from_str(t);
}

constexpr kind_cases<const value&> zits_cases = {
    .real = [](const value& x) { return real_to_zits(x); },
    .post = [](const value& x) { return post_to_zits(x); },
    .cray = [](const value& x) { return zits_of_text(cray_to_zits(x)); },
    .zits = [](const value& x) { return zits_flatten(x); },
    .hint = [](const value& x) {
      unsigned char byte;
      return hint_low_byte(x, &byte) ? zits_of_byte(byte) : leaf_z();
    },
    .void_ = [](const value& x) {
      cell* tree = zits_term_tree(x.c);
      return tree ? jlist_to_zits(value_of(tree)) : leaf_z();
    },
};

value* zits_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, by_kind(b.kind(0), zits_cases, b.arg[0]));
}

// A byte string as bracket data: "[" and "]" are written "[q]" and "[r]",
// every other byte, the newline included, as itself.
value cape_escape(const value& p) {
  const unsigned char* s = post_payload(p);
  int64_t n = post_size(p);
  std::string t;
  t.reserve(static_cast<size_t>(n) + 2);
  t.push_back('[');
  for (int64_t i = 0; i < n; ++i) {
    if (s[i] == '[') t.append("[q]");
    else if (s[i] == ']') t.append("[r]");
    else t.push_back(static_cast<char>(s[i]));
  }
  t.push_back(']');
  return leaf_from_bytes(t.data(), static_cast<int64_t>(t.size()));
}

// The byte an escape group "[c]" stands for, or -1.
int cape_escaped_byte(unsigned char c) {
  switch (c) {
    case 'p': return '\n';
    case 'q': return '[';
    case 'r': return ']';
    default: return -1;
  }
}

// Bracket data as a byte string: the inverse of cape_escape; any group other
// than the three escapes gives Z.  A text without brackets, as most
// cape[...] in programs are, is the byte string of its bytes at once.
bool has_bracket(const unsigned char* p, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    if (p[i] == '[' || p[i] == ']') return true;
  return false;
}

value cape_unescape(const value& z) {
  if (cell_is_leaf(z.c)) {
    const unsigned char* p = leaf_bytes(z.c) + 1;
    int64_t n = leaf_size(z.c) - 2;
    if (!has_bracket(p, n)) return post_from_bytes(p, n);
  }
  str t = zits_text(z);
  const unsigned char* s = str_bytes(t);
  int64_t n = str_len(t);
  std::string out;
  out.reserve(static_cast<size_t>(n));
  for (int64_t i = 0; i < n;) {
    if (s[i] == ']') return leaf_z();
    if (s[i] != '[') {
      out.push_back(static_cast<char>(s[i++]));
      continue;
    }
    if (i + 2 >= n || s[i + 2] != ']') return leaf_z();
    int byte = cape_escaped_byte(s[i + 1]);
    if (byte < 0) return leaf_z();
    out.push_back(static_cast<char>(byte));
    i += 3;
  }
  return post_from_bytes(out.data(), static_cast<int64_t>(out.size()));
}

constexpr kind_cases<const value&> cape_cases = {.post = cape_escape, .zits = cape_unescape};

value* cape_fn(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, by_kind(b.kind(0), cape_cases, b.arg[0]));
}

// cape of bracket data held as one leaf (cape[...] in a program): the
// handler's answer; anything else is left to it.
bool cape_direct(const direct_arg* a, direct_arg* out) {
  if (!a[0].c || !cell_is_leaf(a[0].c) || leaf_tag(a[0].c) != tags::bracket) return false;
  *out = {cape_unescape(value_of(const_cast<cell*>(a[0].c))).take(), 0};
  return true;
}

}  // namespace

const builtin_row convert_rows[] = {
    {"init", 1, init_fn, init_direct}, {"real", 1, real_fn, real_direct}, {"zits", 1, zits_fn}, {"cape", 1, cape_fn, cape_direct}, {nullptr, 0, nullptr},
};
