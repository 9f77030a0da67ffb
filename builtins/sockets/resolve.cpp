// Address resolution and names: getaddrinfo, freeaddrinfo, getnameinfo,
// gethostname, inet_ntop, inet_pton, gai_strerror and the size addrinfo.
//
// Names and buffers are addresses of NUL-terminated byte texts.  Flags,
// families and error codes are the Windows numbers, and getaddrinfo gives
// a list of 48-byte Windows records (builtins/sockets/socket_records.h).
// Where a text may be missing (the node, service and hints of getaddrinfo,
// the buffers of getnameinfo, the list of freeaddrinfo) an address in the
// null page means none; where one is needed it gives Z.
#include <arpa/inet.h>
#include <netdb.h>
#include <unistd.h>

#include <cstring>

#include "builtins/families.h"
#include "builtins/sockets/socket_handles.h"
#include "builtins/sockets/socket_records.h"

namespace {

c_int getaddrinfo_call(c_addr_or_null node, c_addr_or_null service, c_addr_or_null hints, c_addr slot) {
  struct addrinfo h;
  if (hints.p)
    if (int32_t refused = addrinfo_hints_read(hints.p, &h)) return c_int{refused};
  struct addrinfo* found = nullptr;
  int r = ::getaddrinfo(static_cast<const char*>(node.p), static_cast<const char*>(service.p), hints.p ? &h : nullptr,
                        &found);
  if (r != 0) return c_int{gai_error_to_windows(r)};
  void* list = addrinfo_list_make(found);
  ::freeaddrinfo(found);
  if (!list) return c_int{win_eai_memory};
  record_write<uint64_t>(slot.p, 0, reinterpret_cast<uintptr_t>(list));
  return c_int{0};
}

void freeaddrinfo_call(c_addr_or_null list) { addrinfo_list_free(list.p); }

c_int getnameinfo_call(c_addr address, c_int address_size, c_addr_or_null host, c_int host_size,
                       c_addr_or_null service, c_int service_size, c_int flags) {
  address_in a;
  if (!address_in_read(address.p, address_size.i32(), &a)) return c_int{win_eai_family};
  int f = ni_flags_to_linux(flags.i32());
  if (f < 0) return c_int{win_eai_badflags};
  char* h = static_cast<char*>(host.p);
  char* s = static_cast<char*>(service.p);
  int r = ::getnameinfo(a.p, a.size, h, h ? host_size.u32() : 0, s, s ? service_size.u32() : 0, f);
  return c_int{gai_error_to_windows(r)};
}

// A negative size is no buffer at all.
c_int gethostname_call(c_addr buffer, c_int size) {
  if (size.i32() < 0) return c_int{-1};
  return c_int{::gethostname(static_cast<char*>(buffer.p), static_cast<size_t>(size.i32()))};
}

// Linux takes the text buffer's size as 32 bits: a larger size_t is as
// large as it can be.
c_int inet_ntop_call(c_int family, c_addr source, c_addr buffer, c_int size) {
  int f = family_to_linux(family.i32());
  if (f < 0) return c_int{0};
  uint64_t n = static_cast<uint64_t>(size.v);
  socklen_t room = n > UINT32_MAX ? UINT32_MAX : static_cast<socklen_t>(n);
  return c_address(::inet_ntop(f, source.p, static_cast<char*>(buffer.p), room));
}

c_int inet_pton_call(c_int family, c_addr text, c_addr buffer) {
  int f = family_to_linux(family.i32());
  if (f < 0) return c_int{-1};
  return c_int{::inet_pton(f, static_cast<const char*>(text.p), buffer.p)};
}

// The one process-wide message buffer: 1025 UTF-16 units, of which 1024
// are written at most, the terminating zero included.
constexpr size_t message_units = 1024;
uint16_t gai_message_buffer[message_units + 1];

// Fills the buffer with the message of the low 32 bits of the code; a code
// without a message leaves the buffer as it was.  The messages are ASCII,
// so each byte is one unit.
c_int gai_strerror_call(c_int code) {
  if (const char* text = socket_message(code.u32())) {
    size_t n = 0;
    for (; text[n] && n + 1 < message_units; ++n) gai_message_buffer[n] = static_cast<unsigned char>(text[n]);
    gai_message_buffer[n] = 0;
  }
  return c_address(gai_message_buffer);
}

c_int addrinfo_call() { return c_int{static_cast<int64_t>(win_addrinfo_size)}; }

}  // namespace

const builtin_row resolve_rows[] = {
    writes_by_address(socket_row<getaddrinfo_call>("getaddrinfo")),
    socket_row<freeaddrinfo_call>("freeaddrinfo"),
    writes_by_address(socket_row<getnameinfo_call>("getnameinfo")),
    writes_by_address(socket_row<gethostname_call>("gethostname")),
    writes_by_address(socket_row<inet_ntop_call>("inet_ntop")),
    writes_by_address(socket_row<inet_pton_call>("inet_pton")),
    socket_row<gai_strerror_call>("gai_strerror"),
    socket_row<addrinfo_call>("addrinfo"),
    {nullptr, 0, nullptr},
};
