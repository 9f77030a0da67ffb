// The numbers of the Windows socket library that programs pass and read,
// and the Linux numbers they stand for.
//
// Programs are written against the Windows socket library: they pass its
// address families, socket types, option levels and names, message flags
// and resolution flags as plain integers, and read its family numbers and
// resolution error codes back.  Each concern is one table here.  A Windows
// number that Linux has no counterpart for is refused (-1, or false), so
// that it never reaches Linux as some other Linux number.
#pragma once
#include <cstdint>

// Address families (AF_UNSPEC 0, AF_UNIX 1, AF_INET 2, AF_INET6 23).
constexpr int32_t win_af_unspec = 0;
constexpr int32_t win_af_inet = 2;
constexpr int32_t win_af_inet6 = 23;
int family_to_linux(int32_t windows);      // -1 when unknown
int32_t family_to_windows(int linux_family);  // -1 when unknown

// Socket types (SOCK_STREAM 1 .. SOCK_SEQPACKET 5): the same numbers, but
// the Linux flag bits that a type may carry (non-blocking, close-on-exec)
// are no Windows type.  -1 when unknown.
int socktype_to_linux(int32_t windows);

// Message flags of send, sendto, recv and recvfrom (MSG_OOB 1, MSG_PEEK 2,
// MSG_DONTROUTE 4, MSG_WAITALL 8).  -1 when a bit is unknown.
int message_flags_to_linux(int32_t windows);

// Flags of getaddrinfo (AI_PASSIVE 1, AI_CANONNAME 2, AI_NUMERICHOST 4,
// AI_NUMERICSERV 8, AI_ALL 0x100, AI_ADDRCONFIG 0x400, AI_V4MAPPED 0x800)
// and of getnameinfo (NI_NOFQDN 1, NI_NUMERICHOST 2, NI_NAMEREQD 4,
// NI_NUMERICSERV 8, NI_DGRAM 16).  -1 when a bit is unknown.
int ai_flags_to_linux(int32_t windows);
int32_t ai_flags_to_windows(int linux_flags);
int ni_flags_to_linux(int32_t windows);

// How setsockopt's option value is laid out.
enum class option_form {
  plain,   // the same bytes on both systems (an int, an address, a group)
  linger,  // Windows: two 16-bit fields; Linux: two ints
  millis,  // Windows: a 32-bit count of milliseconds; Linux: a timeval
};

// A socket option: its level, name and value form on Linux.
struct linux_option {
  int level;
  int name;
  option_form form;
};

// The Linux option of a Windows level (SOL_SOCKET 0xffff, IPPROTO_IP 0,
// IPPROTO_TCP 6, IPPROTO_IPV6 41) and option name; false when unknown.
bool option_to_linux(int32_t level, int32_t name, linux_option* out);

// The error codes of getaddrinfo and getnameinfo, positive Windows codes.
constexpr int32_t win_eai_memory = 8;        // WSA_NOT_ENOUGH_MEMORY
constexpr int32_t win_eai_badflags = 10022;  // WSAEINVAL
constexpr int32_t win_eai_socktype = 10044;  // WSAESOCKTNOSUPPORT
constexpr int32_t win_eai_family = 10047;    // WSAEAFNOSUPPORT
constexpr int32_t win_eai_fail = 11003;      // WSANO_RECOVERY
// The Windows code of a Linux getaddrinfo or getnameinfo result (0 stays 0).
int32_t gai_error_to_windows(int linux_code);

// The system's message text for a Windows error code of the socket
// library, or null when it has none.
const char* socket_message(uint32_t code);
