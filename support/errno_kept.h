// errno as it was when a scope began, put back when the scope ends: for
// calls whose failures must not show in errno (the socket built-ins, the
// directory search, atof) or that make calls of their own on the way
// (tmpnam's probes).
#pragma once
#include <cerrno>

struct errno_kept {
  int saved = errno;
  errno_kept() = default;
  errno_kept(const errno_kept&) = delete;
  errno_kept& operator=(const errno_kept&) = delete;
  ~errno_kept() { errno = saved; }
};
