#include "builtins/sockets/socket_state.h"

#include <netinet/in.h>
#include <sys/un.h>

namespace {

// The size of every address of a Linux family; the largest address of
// any family for one without a size of its own.
socklen_t family_address_size(int family) {
  switch (family) {
    case AF_INET: return sizeof(sockaddr_in);
    case AF_INET6: return sizeof(sockaddr_in6);
    case AF_UNIX: return sizeof(sockaddr_un);
    default: return sizeof(sockaddr_storage);
  }
}

}  // namespace

bool socket_is_bound(int fd) {
  sockaddr_storage s;
  socklen_t size = sizeof s;
  if (::getsockname(fd, reinterpret_cast<sockaddr*>(&s), &size) != 0) return false;
  switch (s.ss_family) {
    case AF_INET: return reinterpret_cast<const sockaddr_in&>(s).sin_port != 0;
    case AF_INET6: return reinterpret_cast<const sockaddr_in6&>(s).sin6_port != 0;
    case AF_UNIX: return size > sizeof(sa_family_t);
    default: return true;
  }
}

bool peer_address_fits(int fd, const address_out& a) {
  if (!a.buffer) return true;
  int family = AF_UNSPEC;
  socklen_t size = sizeof family;
  if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &family, &size) != 0) return false;
  return static_cast<socklen_t>(a.room) >= family_address_size(family);
}
