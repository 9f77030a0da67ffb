#include "builtins/clib/error_numbers.h"

#include <cerrno>

namespace {

constexpr int32_t windows_other = 131;

struct error_pair {
  int host;
  int32_t windows;
};

// The host numbers outside the shared range that have a Windows number.
// ENOTSUP and EWOULDBLOCK are EOPNOTSUPP and EAGAIN on this host.
const error_pair translated[] = {
    {EDEADLK, 36},         {ENAMETOOLONG, 38},   {ENOLCK, 39},          {ENOSYS, 40},
    {ENOTEMPTY, 41},       {EILSEQ, 42},         {EADDRINUSE, 100},     {EADDRNOTAVAIL, 101},
    {EAFNOSUPPORT, 102},   {EALREADY, 103},      {EBADMSG, 104},        {ECANCELED, 105},
    {ECONNABORTED, 106},   {ECONNREFUSED, 107},  {ECONNRESET, 108},     {EDESTADDRREQ, 109},
    {EHOSTUNREACH, 110},   {EIDRM, 111},         {EINPROGRESS, 112},    {EISCONN, 113},
    {ELOOP, 114},          {EMSGSIZE, 115},      {ENETDOWN, 116},       {ENETRESET, 117},
    {ENETUNREACH, 118},    {ENOBUFS, 119},       {ENODATA, 120},        {ENOLINK, 121},
    {ENOMSG, 122},         {ENOPROTOOPT, 123},   {ENOSR, 124},          {ENOSTR, 125},
    {ENOTCONN, 126},       {ENOTRECOVERABLE, 127}, {ENOTSOCK, 128},     {EOPNOTSUPP, 130},
    {EOVERFLOW, 132},      {EOWNERDEAD, 133},    {EPROTO, 134},         {EPROTONOSUPPORT, 135},
    {EPROTOTYPE, 136},     {ETIME, 137},         {ETIMEDOUT, 138},     {ETXTBSY, 139},
};

// 0 to 34 mean the same on both sides, except the two numbers that Windows
// leaves unused: Linux's 15 (ENOTBLK), which Windows lacks, and 26
// (ETXTBSY), which is 139 there.
bool shared(int number) { return number >= 0 && number <= 34 && number != ENOTBLK && number != ETXTBSY; }

}  // namespace

int32_t errno_to_windows(int host) {
  if (shared(host)) return host;
  for (const error_pair& p : translated)
    if (p.host == host) return p.windows;
  return windows_other;
}

int errno_from_windows(int32_t number) {
  if (shared(number)) return number;
  // Windows keeps separate numbers for ENOTSUP (129) and EWOULDBLOCK (140).
  if (number == 129) return ENOTSUP;
  if (number == 140) return EWOULDBLOCK;
  for (const error_pair& p : translated)
    if (p.windows == number) return p.host;
  return -1;
}
