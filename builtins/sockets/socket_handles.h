// Socket handles as programs hold them, and the frame every socket
// built-in shares.
//
// A socket travels through a program as a plain integer, the Windows
// handle; here it is a Linux descriptor.  A built-in acts only on an
// integer from 0 to 2^31 - 1 that names an open socket: a file, the
// standard output or a closed descriptor fails with the built-in's failure
// result before anything is done to it.
//
// Failures of socket built-ins show only in their results, never in errno:
// every socket built-in leaves errno as it found it.
#pragma once
#include <cstdint>

#include "builtins/binding.h"
#include "support/errno_kept.h"

// The descriptor of a socket handle, or -1 when the handle names no open
// socket; `type`, when given, receives the socket's Linux type
// (SOCK_STREAM, SOCK_DGRAM, ...).
int socket_descriptor(int64_t handle, int* type = nullptr);

// A socket binding: a C binding (builtins/binding.h) that keeps errno.
template <auto F>
value* socket_binding(value* out, value* app) {
  errno_kept kept;
  return c_binding<F>(out, app);
}

template <auto F>
constexpr builtin_row socket_row(const char* name) {
  return {name, c_arity(F), socket_binding<F>};
}
