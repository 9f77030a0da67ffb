#include "builtins/sockets/socket_numbers.h"

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <span>

namespace {

// One number on both sides.
struct number_pair {
  int32_t windows;
  int linux_number;
};

int to_linux(std::span<const number_pair> table, int32_t windows) {
  for (const number_pair& p : table)
    if (p.windows == windows) return p.linux_number;
  return -1;
}

int32_t to_windows(std::span<const number_pair> table, int linux_number) {
  for (const number_pair& p : table)
    if (p.linux_number == linux_number) return p.windows;
  return -1;
}

// Flag words: each bit of the table on one side is its bit on the other;
// a set bit that the table lacks makes the whole word unknown (-1).
int bits_to_linux(std::span<const number_pair> table, int32_t windows) {
  uint32_t rest = static_cast<uint32_t>(windows);
  int out = 0;
  for (const number_pair& p : table)
    if (rest & static_cast<uint32_t>(p.windows)) {
      rest &= ~static_cast<uint32_t>(p.windows);
      out |= p.linux_number;
    }
  return rest ? -1 : out;
}

int32_t bits_to_windows(std::span<const number_pair> table, int linux_bits) {
  int32_t out = 0;
  for (const number_pair& p : table)
    if (linux_bits & p.linux_number) out |= p.windows;
  return out;
}

constexpr number_pair families[] = {
    {win_af_unspec, AF_UNSPEC},
    {1, AF_UNIX},
    {win_af_inet, AF_INET},
    {win_af_inet6, AF_INET6},
};

constexpr number_pair message_flags[] = {
    {0x1, MSG_OOB},
    {0x2, MSG_PEEK},
    {0x4, MSG_DONTROUTE},
    {0x8, MSG_WAITALL},
};

constexpr number_pair ai_flags[] = {
    {0x1, AI_PASSIVE},     {0x2, AI_CANONNAME}, {0x4, AI_NUMERICHOST}, {0x8, AI_NUMERICSERV},
    {0x100, AI_ALL},       {0x400, AI_ADDRCONFIG}, {0x800, AI_V4MAPPED},
};

constexpr number_pair ni_flags[] = {
    {0x1, NI_NOFQDN}, {0x2, NI_NUMERICHOST}, {0x4, NI_NAMEREQD}, {0x8, NI_NUMERICSERV}, {0x10, NI_DGRAM},
};

// Linux result codes and the Windows codes that stand for them.  Linux's
// system error and its short buffer have no code of their own on Windows:
// a failure of the name service, and the invalid-buffer code.
constexpr number_pair gai_errors[] = {
    {11002, EAI_AGAIN},
    {win_eai_badflags, EAI_BADFLAGS},
    {win_eai_fail, EAI_FAIL},
    {win_eai_family, EAI_FAMILY},
    {win_eai_memory, EAI_MEMORY},
    {11001, EAI_NONAME},
    {10109, EAI_SERVICE},
    {win_eai_socktype, EAI_SOCKTYPE},
    {11004, EAI_NODATA},
    {11004, EAI_ADDRFAMILY},
    {10014, EAI_OVERFLOW},
    {win_eai_fail, EAI_SYSTEM},
};

// Options: Windows level and name, Linux level, name and value form.
struct option_row {
  int32_t level;
  int32_t name;
  linux_option option;
};

constexpr int32_t win_sol_socket = 0xffff;
constexpr int32_t win_ipproto_ip = 0;
constexpr int32_t win_ipproto_tcp = 6;
constexpr int32_t win_ipproto_ipv6 = 41;

constexpr option_row options[] = {
    {win_sol_socket, 0x0001, {SOL_SOCKET, SO_DEBUG, option_form::plain}},
    {win_sol_socket, 0x0004, {SOL_SOCKET, SO_REUSEADDR, option_form::plain}},
    {win_sol_socket, 0x0008, {SOL_SOCKET, SO_KEEPALIVE, option_form::plain}},
    {win_sol_socket, 0x0010, {SOL_SOCKET, SO_DONTROUTE, option_form::plain}},
    {win_sol_socket, 0x0020, {SOL_SOCKET, SO_BROADCAST, option_form::plain}},
    {win_sol_socket, 0x0080, {SOL_SOCKET, SO_LINGER, option_form::linger}},
    {win_sol_socket, 0x0100, {SOL_SOCKET, SO_OOBINLINE, option_form::plain}},
    {win_sol_socket, 0x1001, {SOL_SOCKET, SO_SNDBUF, option_form::plain}},
    {win_sol_socket, 0x1002, {SOL_SOCKET, SO_RCVBUF, option_form::plain}},
    {win_sol_socket, 0x1003, {SOL_SOCKET, SO_SNDLOWAT, option_form::plain}},
    {win_sol_socket, 0x1004, {SOL_SOCKET, SO_RCVLOWAT, option_form::plain}},
    {win_sol_socket, 0x1005, {SOL_SOCKET, SO_SNDTIMEO, option_form::millis}},
    {win_sol_socket, 0x1006, {SOL_SOCKET, SO_RCVTIMEO, option_form::millis}},
    {win_ipproto_ip, 2, {IPPROTO_IP, IP_HDRINCL, option_form::plain}},
    {win_ipproto_ip, 3, {IPPROTO_IP, IP_TOS, option_form::plain}},
    {win_ipproto_ip, 4, {IPPROTO_IP, IP_TTL, option_form::plain}},
    {win_ipproto_ip, 9, {IPPROTO_IP, IP_MULTICAST_IF, option_form::plain}},
    {win_ipproto_ip, 10, {IPPROTO_IP, IP_MULTICAST_TTL, option_form::plain}},
    {win_ipproto_ip, 11, {IPPROTO_IP, IP_MULTICAST_LOOP, option_form::plain}},
    {win_ipproto_ip, 12, {IPPROTO_IP, IP_ADD_MEMBERSHIP, option_form::plain}},
    {win_ipproto_ip, 13, {IPPROTO_IP, IP_DROP_MEMBERSHIP, option_form::plain}},
    {win_ipproto_tcp, 1, {IPPROTO_TCP, TCP_NODELAY, option_form::plain}},
    {win_ipproto_tcp, 3, {IPPROTO_TCP, TCP_KEEPIDLE, option_form::plain}},
    {win_ipproto_tcp, 16, {IPPROTO_TCP, TCP_KEEPCNT, option_form::plain}},
    {win_ipproto_tcp, 17, {IPPROTO_TCP, TCP_KEEPINTVL, option_form::plain}},
    {win_ipproto_ipv6, 4, {IPPROTO_IPV6, IPV6_UNICAST_HOPS, option_form::plain}},
    {win_ipproto_ipv6, 9, {IPPROTO_IPV6, IPV6_MULTICAST_IF, option_form::plain}},
    {win_ipproto_ipv6, 10, {IPPROTO_IPV6, IPV6_MULTICAST_HOPS, option_form::plain}},
    {win_ipproto_ipv6, 11, {IPPROTO_IPV6, IPV6_MULTICAST_LOOP, option_form::plain}},
    {win_ipproto_ipv6, 12, {IPPROTO_IPV6, IPV6_ADD_MEMBERSHIP, option_form::plain}},
    {win_ipproto_ipv6, 13, {IPPROTO_IPV6, IPV6_DROP_MEMBERSHIP, option_form::plain}},
    {win_ipproto_ipv6, 27, {IPPROTO_IPV6, IPV6_V6ONLY, option_form::plain}},
};

// Message texts of the system's error codes that the socket library gives,
// and of the most common general ones, as gai_strerror gives them.
struct message_row {
  uint32_t code;
  const char* text;
};

constexpr message_row messages[] = {
    {0, "The operation completed successfully."},
    {1, "The function is not supported."},
    {2, "The file was not found."},
    {3, "The path was not found."},
    {4, "Too many files are open."},
    {5, "Access was denied."},
    {6, "The handle is not valid."},
    {8, "Not enough memory is available to complete the request."},
    {87, "A parameter is not valid."},
    {10004, "A blocking call was interrupted."},
    {10013, "Access to the socket was refused by its permissions."},
    {10014, "A pointer argument does not address a valid buffer, or the buffer is too small."},
    {10022, "An invalid argument was supplied."},
    {10035, "The operation on a non-blocking socket could not complete at once."},
    {10038, "The operation was attempted on something that is not a socket."},
    {10044, "The socket type is not supported in this address family."},
    {10047, "The address family is not supported."},
    {10048, "The address is already in use."},
    {10049, "The requested address is not valid in its context."},
    {10050, "The network is down."},
    {10051, "The network cannot be reached."},
    {10053, "The connection was aborted by the software of this host."},
    {10054, "The connection was reset by the remote host."},
    {10057, "The socket is not connected."},
    {10060, "The connection attempt timed out."},
    {10061, "The connection was refused by the remote host."},
    {10065, "The host cannot be reached."},
    {10109, "The service is not known for the socket type."},
    {11001, "The host name is not known."},
    {11002, "The name server did not answer in time; the lookup may succeed if tried again."},
    {11003, "The name lookup failed and cannot succeed if tried again."},
    {11004, "The name is valid, but it has no address of the requested type."},
};

}  // namespace

int family_to_linux(int32_t windows) { return to_linux(families, windows); }
int32_t family_to_windows(int linux_family) { return to_windows(families, linux_family); }

int socktype_to_linux(int32_t windows) {
  switch (windows) {
    case 1: return SOCK_STREAM;
    case 2: return SOCK_DGRAM;
    case 3: return SOCK_RAW;
    case 4: return SOCK_RDM;
    case 5: return SOCK_SEQPACKET;
    default: return -1;
  }
}

int message_flags_to_linux(int32_t windows) { return bits_to_linux(message_flags, windows); }
int ai_flags_to_linux(int32_t windows) { return bits_to_linux(ai_flags, windows); }
int32_t ai_flags_to_windows(int linux_flags) { return bits_to_windows(ai_flags, linux_flags); }
int ni_flags_to_linux(int32_t windows) { return bits_to_linux(ni_flags, windows); }

bool option_to_linux(int32_t level, int32_t name, linux_option* out) {
  for (const option_row& r : options)
    if (r.level == level && r.name == name) {
      *out = r.option;
      return true;
    }
  return false;
}

int32_t gai_error_to_windows(int linux_code) {
  if (linux_code == 0) return 0;
  int32_t w = to_windows(gai_errors, linux_code);
  return w < 0 ? win_eai_fail : w;
}

const char* socket_message(uint32_t code) {
  for (const message_row& m : messages)
    if (m.code == code) return m.text;
  return nullptr;
}
