// Socket options, peer names, byte order and descriptor sets: setsockopt,
// getpeername, htonl, htons, ntohl, ntohs and fd_set.
//
// Option levels and names are the Windows numbers; an option that Linux
// has no counterpart for fails with -1 before anything is called.  The
// byte-order built-ins take the low 32 or 16 bits and zero-extend their
// result.  fd_set fills the program's 520-byte Windows record itself.
#include <arpa/inet.h>
#include <sys/socket.h>

#include "builtins/families.h"
#include "builtins/sockets/socket_handles.h"
#include "builtins/sockets/socket_records.h"
#include "builtins/sockets/socket_state.h"

namespace {

constexpr c_int failed{-1};

c_int setsockopt_call(c_int s, c_int level, c_int name, c_addr_unchecked value, c_int size) {
  int fd = socket_descriptor(s.v);
  linux_option o;
  option_value v;
  if (fd < 0 || !option_to_linux(level.i32(), name.i32(), &o) || !option_value_read(o.form, value.p, size.i32(), &v))
    return failed;
  return c_int{::setsockopt(fd, o.level, o.name, v.p, v.size)};
}

// A buffer of 0 is refused, as the Windows library refuses it, and so is a
// slot too small for the address of the socket's family.
c_int getpeername_call(c_int s, c_addr_unchecked buffer, c_addr_unchecked slot) {
  int fd = socket_descriptor(s.v);
  address_out peer;
  if (fd < 0 || buffer.p == nullptr || !address_out_open(buffer.p, slot.p, &peer) || !peer_address_fits(fd, peer))
    return failed;
  int r = ::getpeername(fd, address_out_record(peer), address_out_size(peer));
  if (r == 0) address_out_store(peer);
  return c_int{r};
}

c_int htonl_call(c_int n) { return c_int{::htonl(n.u32())}; }
c_int htons_call(c_int n) { return c_int{::htons(n.u16())}; }
c_uint ntohl_call(c_int n) { return c_uint{::ntohl(n.u32())}; }
c_uint ntohs_call(c_int n) { return c_uint{::ntohs(n.u16())}; }

void fd_set_call(c_int s, c_addr set) { fd_set_add(set.p, static_cast<uint64_t>(s.v)); }

}  // namespace

const builtin_row option_rows[] = {
    socket_row<setsockopt_call>("setsockopt"),
    writes_by_address(socket_row<getpeername_call>("getpeername")),
    socket_row<htonl_call>("htonl"),
    socket_row<htons_call>("htons"),
    socket_row<ntohl_call>("ntohl"),
    socket_row<ntohs_call>("ntohs"),
    writes_by_address(socket_row<fd_set_call>("fd_set")),
    {nullptr, 0, nullptr},
};
