// The frame of the C library and socket bindings.
//
// A binding is a plain function whose parameter types are argument classes
// and whose return type is a result class, one parameter per argument of
// the built-in, in the C function's parameter order:
//
//   c_int fclose_call(c_stream s) { return c_int{std::fclose(s.stream())}; }
//
// It enters its family's table as  c_row<fclose_call>("fclose"): the row's
// arity is the function's parameter count, so it is stated nowhere else.
// Two names that share a handler are two rows of one function.  The
// handler that c_row makes runs the steps that every binding shares:
//   1. fetch the arguments from the application, first to last;
//   2. test each against its class, first to last; the first that fails
//      makes the result Z, and then nothing has been converted or called,
//      nothing written and errno is as it was;
//   3. convert each by its class;
//   4. call the function;
//   5. wrap its result by the result class;
//   6. release the arguments, then the application.
//
// Argument classes (the test, and what the function receives):
//   c_int   an integer (not K's text, not a numb, not a real): the integer
//           modulo 2^64 as a signed 64-bit v; u64() the same bits unsigned
//           for a size_t parameter (-1 is the largest size); i32()/u32()/
//           u16() give the low bits for narrower C parameters; K is 0.
//   c_nat   a natural number (negative integers fail): a size_t v.
//   c_real  a real (integers are not promoted): a double v.
//   c_text  a byte string, bracket data or an integer address: p, the
//           payload's first byte, the bracket text from its opening bracket
//           (bracket data held as an application is first made one leaf,
//           which the handler holds) or the address; size, the bytes the
//           value holds from p (its payload or its bracket text, the NUL
//           not counted), or -1 for an address.  clip(n) bounds a length by
//           size, so that no call reads past a value.
// The null page (support/memory_fault.h): an address below 4096 where the
// C library itself reads or writes through it is refused with Z, or means
// null where the C function documents a null argument.  The classes that
// carry an address say which:
//   c_text, c_addr, c_stream                 refused: Z
//   c_text_in_place                          refused: Z (and bracket data
//                                            held as an application)
//   c_text_or_null, c_addr_or_null,
//   c_stream_or_null                         passed as a null pointer
//   c_text_unchecked, c_addr_unchecked,
//   c_stream_unchecked                       passed on unchanged (only the
//                                            kernel reads them, or the
//                                            binding tests them itself)
// c_addr is a c_int argument taken as a void* p (stream() for a FILE*);
// c_stream is another name for it.
//
// Result classes (what the function returns, and the value made of it):
//   c_int   an integer from int64_t v; build it from the C result of its C
//           type, so that int and long are sign-extended and unsigned types
//           zero-extended (c_address for a pointer).
//   c_uint  an unsigned integer from uint64_t v.
//   c_real  a real from double v.
//   c_bool  K or H from bool v.
//   void    the leaf I.
//   value   a value the binding makes itself (Z for a size that overflows).
//
// Bindings that test their argument in their own way (assert) are plain
// handlers over builtin_args (builtins/frame.h) and state their arity in
// their row; they can use the classes' accepts/from themselves.
#pragma once
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>
#include <utility>

#include "builtins/frame.h"
#include "core/terms/registry.h"
#include "support/memory_fault.h"

// ---- argument classes ------------------------------------------------------

struct c_int {
  int64_t v;

  static bool accepts(const value& x);
  static c_int from(const value& x);
  static bool accepts_direct(const direct_arg& a) { return !a.c || accepts(value_of(const_cast<cell*>(a.c))); }
  static c_int from_direct(const direct_arg& a) { return a.c ? from(value_of(const_cast<cell*>(a.c))) : c_int{a.n}; }
  uint64_t u64() const { return static_cast<uint64_t>(v); }
  int32_t i32() const { return static_cast<int32_t>(static_cast<uint32_t>(v)); }
  uint32_t u32() const { return static_cast<uint32_t>(v); }
  uint16_t u16() const { return static_cast<uint16_t>(v); }
};

struct c_nat {
  uint64_t v;

  static bool accepts(const value& x);
  static c_nat from(const value& x);
  static bool accepts_direct(const direct_arg& a) { return a.c ? accepts(value_of(const_cast<cell*>(a.c))) : a.n >= 0; }
  static c_nat from_direct(const direct_arg& a) {
    return a.c ? from(value_of(const_cast<cell*>(a.c))) : c_nat{static_cast<uint64_t>(a.n)};
  }
};

struct c_real {
  double v;

  static bool accepts(const value& x);
  static c_real from(const value& x);
  static bool accepts_direct(const direct_arg& a) { return a.c && accepts(value_of(const_cast<cell*>(a.c))); }
  static c_real from_direct(const direct_arg& a) { return from(value_of(const_cast<cell*>(a.c))); }
};

// What an address argument does with the null page.
enum class null_page { refused, as_null, unchecked };

// The address an integer argument gives, for classes that keep or refuse
// the null page.
inline bool c_address_accepted(null_page rule, int64_t a) {
  return rule != null_page::refused || !address_is_null_page(static_cast<uint64_t>(a));
}
inline void* c_address_taken(null_page rule, int64_t a) {
  if (rule == null_page::as_null && address_is_null_page(static_cast<uint64_t>(a))) return nullptr;
  return reinterpret_cast<void*>(static_cast<uintptr_t>(a));
}

// The text class without its null-page rule: tests and conversion.
bool c_text_kind(const value& x);
// The address and size of x, which passes c_text_kind; a bracket-data
// application in x is replaced by its one leaf.  *is_address tells an
// integer address from a value's own bytes.
const char* c_text_pointer(value& x, int64_t* size, bool* is_address);

template <null_page rule>
struct c_text_of {
  const char* p;
  int64_t size;

  static bool accepts(const value& x) {
    if (!c_text_kind(x)) return false;
    return value_kind(x.c) != kind::hint || c_address_accepted(rule, c_int::from(x).v);
  }
  static c_text_of from(value& x) {
    int64_t size;
    bool is_address;
    const char* p = c_text_pointer(x, &size, &is_address);
    if (is_address) p = static_cast<const char*>(c_address_taken(rule, reinterpret_cast<intptr_t>(p)));
    return {p, size};
  }
  // n bounded by the bytes the value holds (n itself for an address).
  uint64_t clip(uint64_t n) const { return size >= 0 && n > static_cast<uint64_t>(size) ? static_cast<uint64_t>(size) : n; }
};

using c_text = c_text_of<null_page::refused>;
using c_text_or_null = c_text_of<null_page::as_null>;
using c_text_unchecked = c_text_of<null_page::unchecked>;

// A text whose address outlives the call: a search that yields an address
// inside it, a conversion that stores where it stopped.  The address must
// point into the value's own storage, which lives as long as the program
// holds the value; bracket data held as an application has none (its
// flattened leaf would go with the call), so it is refused.
struct c_text_in_place : c_text {
  static bool accepts(const value& x) {
    return c_text::accepts(x) && (value_kind(x.c) != kind::zits || cell_is_leaf(x.c));
  }
  static c_text_in_place from(value& x) { return {c_text::from(x)}; }
};

template <null_page rule>
struct c_addr_of {
  void* p;

  static bool accepts(const value& x) {
    return c_int::accepts(x) && c_address_accepted(rule, c_int::from(x).v);
  }
  static c_addr_of from(value& x) { return {c_address_taken(rule, c_int::from(x).v)}; }
  static bool accepts_direct(const direct_arg& a) {
    return c_int::accepts_direct(a) && c_address_accepted(rule, c_int::from_direct(a).v);
  }
  static c_addr_of from_direct(const direct_arg& a) { return {c_address_taken(rule, c_int::from_direct(a).v)}; }
  FILE* stream() const { return static_cast<FILE*>(p); }
};

using c_addr = c_addr_of<null_page::refused>;
using c_addr_or_null = c_addr_of<null_page::as_null>;
using c_addr_unchecked = c_addr_of<null_page::unchecked>;

// A stream is an address taken as a FILE*.
using c_stream = c_addr;
using c_stream_or_null = c_addr_or_null;
using c_stream_unchecked = c_addr_unchecked;

// ---- result classes --------------------------------------------------------

struct c_uint {
  uint64_t v;
};

struct c_bool {
  bool v;
};

inline c_int c_address(const void* p) { return c_int{static_cast<int64_t>(reinterpret_cast<uintptr_t>(p))}; }

value c_wrap(c_int r);
value c_wrap(c_uint r);
value c_wrap(c_real r);
value c_wrap(c_bool r);
inline value c_wrap(value r) { return r; }

// ---- the handler -----------------------------------------------------------

template <class R, class... A>
constexpr uint8_t c_arity(R (*)(A...)) {
  return static_cast<uint8_t>(sizeof...(A));
}

template <class R, class... A, size_t... I>
value c_run(R (*f)(A...), builtin_args& b, std::index_sequence<I...>) {
  CHECK_L(b.count == static_cast<int>(sizeof...(A)));
  if (!(A::accepts(b.arg[I]) && ...)) return leaf_z();
  if constexpr (std::is_void_v<R>) {
    f(A::from(b.arg[I])...);
    return leaf_unit();
  } else {
    return c_wrap(f(A::from(b.arg[I])...));
  }
}

template <auto F>
value* c_binding(value* out, value* app) {
  builtin_args b(app);
  return builtin_return(out, c_run(F, b, std::make_index_sequence<c_arity(F)>()));
}

// ---- the direct form ---------------------------------------------------------
//
// A binding whose arguments are all numbers (c_int, c_nat, c_real and the
// addresses given as integers) also has a direct form (core/terms/
// builtin_map.h): the same steps on the arguments as the register machine
// holds them, so that an integer in a register is not made a leaf first.

template <class A>
concept c_direct_class = requires(const direct_arg& a) {
  { A::accepts_direct(a) } -> std::same_as<bool>;
  A::from_direct(a);
};

inline direct_arg c_direct_wrap(c_int r) { return {nullptr, r.v}; }
inline direct_arg c_direct_wrap(c_uint r) {
  return r.v <= static_cast<uint64_t>(INT64_MAX) ? direct_arg{nullptr, static_cast<int64_t>(r.v)}
                                                 : direct_arg{c_wrap(r).take(), 0};
}
template <class R>
direct_arg c_direct_wrap(R r) {
  return {c_wrap(std::move(r)).take(), 0};
}

template <class R, class... A, size_t... I>
bool c_run_direct(R (*f)(A...), const direct_arg* a, direct_arg* out, std::index_sequence<I...>) {
  if (!(A::accepts_direct(a[I]) && ...)) {
    *out = {leaf_z().take(), 0};
  } else if constexpr (std::is_void_v<R>) {
    f(A::from_direct(a[I])...);
    *out = {leaf_unit().take(), 0};
  } else {
    *out = c_direct_wrap(f(A::from_direct(a[I])...));
  }
  return true;
}

template <auto F>
bool c_direct(const direct_arg* a, direct_arg* out) {
  return c_run_direct(F, a, out, std::make_index_sequence<c_arity(F)>());
}

template <class R, class... A>
constexpr bool c_all_direct(R (*)(A...)) {
  return (c_direct_class<A> && ...);
}

template <auto F>
constexpr direct_handler c_direct_of() {
  if constexpr (c_all_direct(F)) return c_direct<F>;
  else return nullptr;
}

template <auto F>
constexpr builtin_row c_row(const char* name) {
  return {name, c_arity(F), c_binding<F>, c_direct_of<F>()};
}
