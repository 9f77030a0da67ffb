// Sockets and connections: socket, bind, connect, listen, accept, shutdown,
// closesocket, and the constants af_unspec, ai_passive and sock_stream.
//
// Every call takes a socket handle (builtins/sockets/socket_handles.h) and
// fails with -1 when it names no open socket; families and types are the
// Windows numbers and socket addresses carry Windows family numbers
// (builtins/sockets/socket_records.h).  Blocking calls (accept, connect,
// and closesocket of a socket that lingers) are made inside a blocking
// call scope (builtins/blocking_call.h): an interrupt, however close before
// the call or during it, ends the call, which fails, and the interrupt is
// taken before the next step.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "builtins/families.h"
#include "builtins/sockets/socket_handles.h"
#include "builtins/sockets/socket_records.h"
#include "builtins/sockets/socket_state.h"
#include "builtins/blocking_call.h"
#include "support/fdout.h"

namespace {

constexpr c_int failed{-1};

// Sockets are not inherited by the commands that `system` runs, and an
// IPv6 socket takes IPv6 peers only, as the Windows library's sockets do.
c_int socket_call(c_int family, c_int type, c_int protocol) {
  int f = family_to_linux(family.i32());
  int t = socktype_to_linux(type.i32());
  if (f < 0 || t < 0) return failed;
  int fd = ::socket(f, t | SOCK_CLOEXEC, protocol.i32());
  if (fd >= 0 && f == AF_INET6) {
    int only = 1;
    ::setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof only);
  }
  return c_int{fd};
}

// connect, which may wait for the connection.  One that an interrupt ends
// goes on in the kernel.
int blocking_connect(int fd, const sockaddr* address, socklen_t size) {
  return blocking_system_call(fd, [&] { return ::connect(fd, address, size); });
}

// bind and connect: a socket and the address it is given.
template <int (*call)(int, const sockaddr*, socklen_t)>
c_int address_call(c_int s, c_addr_unchecked address, c_int size) {
  int fd = socket_descriptor(s.v);
  address_in a;
  if (fd < 0 || !address_in_read(address.p, size.i32(), &a)) return failed;
  return c_int{call(fd, a.p, a.size)};
}

// Linux gives a socket that listens before it is bound a port of its own on
// every interface; the Windows library refuses, and so does listen here.
c_int listen_call(c_int s, c_int backlog) {
  int fd = socket_descriptor(s.v);
  if (fd < 0 || !socket_is_bound(fd)) return failed;
  return c_int{::listen(fd, backlog.i32())};
}

// Only the low 32 bits of the new handle make the result.  A slot too
// small for the peer's address fails the call, and the connection stays
// in the queue for the next accept.
c_int accept_call(c_int s, c_addr_unchecked buffer, c_addr_unchecked slot) {
  int fd = socket_descriptor(s.v);
  address_out peer;
  if (fd < 0 || !address_out_open(buffer.p, slot.p, &peer) || !peer_address_fits(fd, peer)) return failed;
  blocking_call b(fd);
  if (b.interrupted()) return failed;
  int accepted = ::accept4(fd, address_out_record(peer), address_out_size(peer), SOCK_CLOEXEC);
  if (accepted >= 0) address_out_store(peer);
  return c_int{static_cast<int32_t>(accepted)};
}

c_int shutdown_call(c_int s, c_int how) {
  int fd = socket_descriptor(s.v);
  if (fd < 0) return failed;
  return c_int{::shutdown(fd, how.i32())};
}

// The handle is narrowed to its low 32 bits, sign-extended.  A socket that
// lingers waits in close until its data has gone or the time is up.
// Closing the error stream (a socket there) ends vorn's own lines on it
// (support/fdout.h).
c_int closesocket_call(c_int s) {
  int fd = socket_descriptor(s.i32());
  if (fd < 0) return failed;
  blocking_call b(fd);
  if (b.interrupted()) return failed;
  fdout_closing(fd);
  return c_int{::close(fd)};
}

c_int af_unspec_call() { return c_int{win_af_unspec}; }
// AI_PASSIVE and SOCK_STREAM are both 1: one handler serves both names.
c_int one_call() { return c_int{1}; }

}  // namespace

const builtin_row connection_rows[] = {
    socket_row<socket_call>("socket"),
    socket_row<address_call<::bind>>("bind"),
    socket_row<address_call<blocking_connect>>("connect"),
    socket_row<listen_call>("listen"),
    writes_by_address(socket_row<accept_call>("accept")),
    socket_row<shutdown_call>("shutdown"),
    socket_row<closesocket_call>("closesocket"),
    socket_row<af_unspec_call>("af_unspec"),
    socket_row<one_call>("ai_passive"),
    socket_row<one_call>("sock_stream"),
    {nullptr, 0, nullptr},
};
