// The socket built-ins, called as the machine calls them, over the loopback
// interface in this one process.  Every socket that could block carries a
// receive and send time-out of a few seconds, so no test waits forever.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "builtins/binding.h"
#include "builtins/sockets/socket_records.h"
#include "core/numbers/hint.h"
#include "tests/unit/builtin_calls.h"

namespace {

using namespace bt;

// The integer a built-in gave; a test failure when it gave none.
template <class... A>
int64_t icall(const char* name, A... args) {
  value r = call(name, std::move(args)...);
  EXPECT_TRUE(c_int::accepts(r)) << name << " gave " << show(r);
  return c_int::accepts(r) ? hint_to_i64(r) : INT64_MIN;
}

// Windows numbers, as programs write them.
constexpr int64_t af_inet = 2, af_inet6 = 23, sock_stream = 1, sock_dgram = 2;
constexpr int64_t sol_socket = 0xffff, so_reuseaddr = 0x4, so_linger = 0x80, so_sndtimeo = 0x1005,
                  so_rcvtimeo = 0x1006;
constexpr int64_t sd_send = 1;

// A Windows IPv4 socket address of 127.0.0.1 and a port.
std::array<uint8_t, 16> loopback(uint16_t port) {
  std::array<uint8_t, 16> a{};
  record_write<uint16_t>(a.data(), 0, af_inet);
  record_write<uint16_t>(a.data(), 2, htons(port));
  record_write<uint32_t>(a.data(), 4, htonl(INADDR_LOOPBACK));
  return a;
}

// A Windows IPv6 socket address of ::1 and a port: 28 bytes, the family
// 23, the port, the flow label, the address and the scope.
std::vector<uint8_t> loopback6(uint16_t port) {
  std::vector<uint8_t> a(28);
  record_write<uint16_t>(a.data(), 0, af_inet6);
  record_write<uint16_t>(a.data(), 2, htons(port));
  a[8 + 15] = 1;
  return a;
}

// The loopback address of a family and a port.
std::vector<uint8_t> loopback_of(int64_t family, uint16_t port) {
  if (family == af_inet6) return loopback6(port);
  auto a = loopback(port);
  return {a.begin(), a.end()};
}

// The port of a socket of either family: it sits at the same offset.
uint16_t local_port(int64_t s) {
  sockaddr_in6 a{};
  socklen_t n = sizeof a;
  getsockname(static_cast<int>(s), reinterpret_cast<sockaddr*>(&a), &n);
  return ntohs(a.sin6_port);
}

class Sockets : public BuiltinTest {
 protected:
  std::vector<int64_t> opened;

  void TearDown() override {
    for (int64_t s : opened) ::close(static_cast<int>(s));
    BuiltinTest::TearDown();
  }

  // A new socket with time-outs set through setsockopt's Windows numbers.
  int64_t open_socket(int64_t family, int64_t type) {
    int64_t s = icall("socket", num(family), num(type), num(0));
    EXPECT_GE(s, 0);
    opened.push_back(s);
    uint32_t ms = 30000;  // a safety net: no test waits for it
    for (int64_t option : {so_rcvtimeo, so_sndtimeo})
      EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(option), address(&ms), num(4)), 0);
    return s;
  }

  int64_t bound(int64_t type) {
    int64_t s = open_socket(af_inet, type);
    auto a = loopback(0);
    EXPECT_EQ(icall("bind", num(s), address(a.data()), num(16)), 0);
    return s;
  }

  // A socket of the family bound to its loopback address; -1 when the
  // family has no loopback address here.
  int64_t bound_on(int64_t family, int64_t type) {
    int64_t s = open_socket(family, type);
    std::vector<uint8_t> a = loopback_of(family, 0);
    return icall("bind", num(s), address(a.data()), num(static_cast<int64_t>(a.size()))) == 0 ? s : -1;
  }

  int64_t listening() {
    int64_t s = bound(sock_stream);
    EXPECT_EQ(icall("listen", num(s), num(4)), 0);
    return s;
  }

  int64_t connected_to(int64_t server) {
    int64_t c = open_socket(af_inet, sock_stream);
    auto a = loopback(local_port(server));
    EXPECT_EQ(icall("connect", num(c), address(a.data()), num(16)), 0);
    return c;
  }

  int64_t accepted(int64_t server) {
    int64_t s = icall("accept", num(server), num(0), num(0));
    EXPECT_GE(s, 0);
    opened.push_back(s);
    return s;
  }

  // What a socket has received by now, without waiting.
  static std::string waiting_bytes(int64_t s) {
    char buf[256];
    ssize_t n = ::recv(static_cast<int>(s), buf, sizeof buf, MSG_DONTWAIT);
    return n > 0 ? std::string(buf, static_cast<size_t>(n)) : "";
  }
};

TEST_F(Sockets, AConnectionCarriesAMessageEachWayAndCloses) {
  int64_t server = listening();
  int64_t client = connected_to(server);

  std::array<uint8_t, 32> peer;
  peer.fill(0xAA);
  int32_t peer_size = 32;
  int64_t conn = icall("accept", num(server), address(peer.data()), address(&peer_size));
  ASSERT_GE(conn, 0);
  opened.push_back(conn);
  EXPECT_EQ(peer_size, 16);
  EXPECT_EQ(record_read<uint16_t>(peer.data(), 0), af_inet);  // the Windows family number
  EXPECT_EQ(ntohs(record_read<uint16_t>(peer.data(), 2)), local_port(client));
  EXPECT_EQ(peer[16], 0xAA);

  EXPECT_EQ(icall("send", num(client), post("ping"), num(4), num(0)), 4);
  char buf[16] = {};
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(sizeof buf), num(0)), 4);
  EXPECT_STREQ(buf, "ping");
  static const char pong[] = "pong";
  EXPECT_EQ(icall("send", num(conn), address(pong), num(4), num(0)), 4);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(icall("recv", num(client), address(buf), num(4), num(8)), 4);  // MSG_WAITALL is 8 on Windows
  EXPECT_STREQ(buf, "pong");

  std::array<uint8_t, 16> name{};
  int32_t name_size = 16;
  EXPECT_EQ(icall("getpeername", num(client), address(name.data()), address(&name_size)), 0);
  EXPECT_EQ(name, loopback(local_port(server)));

  EXPECT_EQ(icall("shutdown", num(client), num(sd_send)), 0);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(sizeof buf), num(0)), 0);
  EXPECT_EQ(icall("closesocket", num(client)), 0);
  EXPECT_EQ(icall("closesocket", num(client)), -1);
  opened.erase(opened.begin() + 1);
}

TEST_F(Sockets, HandlesTravelAsTheirPartsSay) {
  int64_t server = listening();
  connected_to(server);
  int64_t conn = accepted(server);
  const int64_t high = int64_t{1} << 32;
  // All 64 bits reach the library: a handle with high bits set is no socket.
  EXPECT_EQ(icall("shutdown", num(conn + high), num(2)), -1);
  EXPECT_EQ(icall("listen", num(server + high), num(1)), -1);
  // closesocket alone narrows to 32 bits.
  EXPECT_EQ(icall("closesocket", num(conn + high)), 0);
  EXPECT_EQ(fcntl(static_cast<int>(conn), F_GETFD), -1);
  opened.pop_back();
  EXPECT_EQ(icall("closesocket", num(-1)), -1);
}

TEST_F(Sockets, WhatLinuxAllowsAndTheWindowsLibraryRefusesFails) {
  EXPECT_EQ(icall("socket", num(10), num(sock_stream), num(0)), -1);  // Linux's AF_INET6 number
  EXPECT_EQ(icall("socket", num(af_inet), num(SOCK_STREAM | SOCK_NONBLOCK), num(0)), -1);
  // Listening before binding would take a port on every interface.
  int64_t s = open_socket(af_inet, sock_stream);
  EXPECT_EQ(icall("listen", num(s), num(1)), -1);
  EXPECT_EQ(local_port(s), 0);
  // An IPv6 socket takes IPv6 peers only.
  int64_t six = open_socket(af_inet6, sock_stream);
  int only = 0;
  socklen_t n = sizeof only;
  ASSERT_EQ(getsockopt(static_cast<int>(six), IPPROTO_IPV6, IPV6_V6ONLY, &only, &n), 0);
  EXPECT_EQ(only, 1);
  EXPECT_EQ(fcntl(static_cast<int>(six), F_GETFD) & FD_CLOEXEC, FD_CLOEXEC);
  // A family that Linux would read as another family.
  auto a = loopback(0);
  record_write<uint16_t>(a.data(), 0, AF_INET6);
  EXPECT_EQ(icall("bind", num(s), address(a.data()), num(16)), -1);
  // A null address reaches the kernel, which refuses it.
  EXPECT_EQ(icall("bind", num(s), num(0), num(16)), -1);
  EXPECT_EQ(icall("connect", num(s), num(8), num(16)), -1);
  // The length is an int: 2^32 + 16 is 16.
  a = loopback(0);
  EXPECT_EQ(icall("bind", num(s), address(a.data()), num("4294967312")), 0);
}

// Descriptors that are no sockets: every built-in fails without acting on
// them, and errno is as it was.
TEST_F(Sockets, DescriptorsThatAreNoSocketsAreNotTouched) {
  char path[] = "/tmp/vorn_socket_test_XXXXXX";
  int file = mkstemp(path);
  ASSERT_GE(file, 0);
  unlink(path);
  int64_t conn_buf[4] = {};
  int32_t slot = 16;
  auto a = loopback(9);
  uint32_t one = 1;
  for (int64_t h : {int64_t{1}, int64_t{file}, int64_t{-1}, int64_t{1} << 31, int64_t{999999}}) {
    errno = 4321;
    EXPECT_EQ(icall("bind", num(h), address(a.data()), num(16)), -1) << h;
    EXPECT_EQ(icall("connect", num(h), address(a.data()), num(16)), -1) << h;
    EXPECT_EQ(icall("listen", num(h), num(1)), -1) << h;
    EXPECT_EQ(icall("accept", num(h), address(conn_buf), address(&slot)), -1) << h;
    EXPECT_EQ(icall("shutdown", num(h), num(2)), -1) << h;
    EXPECT_EQ(icall("send", num(h), post("x"), num(1), num(0)), -1) << h;
    EXPECT_EQ(icall("sendto", num(h), post("x"), num(1), num(0), address(a.data()), num(16)), -1) << h;
    EXPECT_EQ(icall("recv", num(h), address(conn_buf), num(8), num(0)), -1) << h;
    EXPECT_EQ(icall("recvfrom", num(h), address(conn_buf), num(8), num(0), num(0), num(0)), -1) << h;
    EXPECT_EQ(icall("setsockopt", num(h), num(sol_socket), num(so_reuseaddr), address(&one), num(4)), -1) << h;
    EXPECT_EQ(icall("getpeername", num(h), address(conn_buf), address(&slot)), -1) << h;
    EXPECT_EQ(icall("closesocket", num(h)), -1) << h;
    EXPECT_EQ(errno, 4321) << h;
  }
  EXPECT_EQ(slot, 16);
  EXPECT_GE(fcntl(1, F_GETFD), 0);
  EXPECT_GE(fcntl(file, F_GETFD), 0);
  EXPECT_EQ(lseek(file, 0, SEEK_END), 0);  // nothing was written to the file
  close(file);
}

TEST_F(Sockets, SentBytesStayWithinTheirValue) {
  int64_t server = listening();
  int64_t client = connected_to(server);
  int64_t conn = accepted(server);
  // A byte string or bracket data is never read past its own bytes.
  EXPECT_EQ(icall("send", num(client), post("abc"), num(100), num(0)), 3);
  EXPECT_EQ(icall("send", num(client), term("[ab]"), num(2), num(0)), 2);
  EXPECT_EQ(icall("send", num(client), term("[ab]"), num(10), num(0)), 4);
  char buf[16] = {};
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(9), num(8)), 9);
  EXPECT_EQ(std::string(buf), "abc[a[ab]");
  // A length of 2^32 + 2 is 2.
  EXPECT_EQ(icall("send", num(client), post("xyz"), num("4294967298"), num(0)), 2);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(2), num(8)), 2);
  // A negative length or an unknown flag moves nothing.
  EXPECT_EQ(icall("send", num(client), post("no"), num(-1), num(0)), -1);
  EXPECT_EQ(icall("send", num(client), post("no"), num(2), num(0x40)), -1);
  EXPECT_EQ(icall("send", num(client), post("no"), num("4294967295"), num(0)), -1);
  EXPECT_EQ(icall("send", num(client), post("ok"), num(2), num(0)), 2);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(-1), num(0)), -1);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(2), num(0x40)), -1);
  pollfd p{static_cast<int>(conn), POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 3000), 1);
  EXPECT_EQ(waiting_bytes(conn), "ok");
}

TEST_F(Sockets, WrongKindsGiveZAndDoNothing) {
  int64_t server = listening();
  int64_t client = connected_to(server);
  for (value data : {real(1.0), array({}), leaf("K"), num("005")})
    EXPECT_EQ(show(call("send", num(client), std::move(data), num(1), num(0))), "Z");
  char buf[4];
  EXPECT_EQ(show(call("recv", num(client), post("buf"), num(1), num(0))), "Z");
  EXPECT_EQ(show(call("recv", num(client), term("[b]"), num(1), num(0))), "Z");
  EXPECT_EQ(show(call("recvfrom", num(client), address(buf), num(1), post("x"), num(0), num(0))), "Z");
  EXPECT_EQ(show(call("socket", post("2"), num(1), num(0))), "Z");
  EXPECT_EQ(show(call("getpeername", num(client), real(0), num(0))), "Z");
  EXPECT_EQ(show(call("fd_set", num(3), post("set"))), "Z");
  EXPECT_EQ(show(call("fd_set", num(3), num(0))), "Z");  // the null page is no set
  for (const char* order : {"htonl", "htons", "ntohl", "ntohs"}) EXPECT_EQ(show(call(order, real(1))), "Z");
  // K is an integer, 0, where an integer is asked for.
  EXPECT_EQ(icall("recv", num(client), leaf("K"), num(0), num(0x2 | 0x40)), -1);
  int64_t conn = accepted(server);
  EXPECT_EQ(waiting_bytes(conn), "");
}

TEST_F(Sockets, SendingToAClosedPeerGivesMinusOneAndNoSignal) {
  int64_t server = listening();
  int64_t client = connected_to(server);
  int64_t conn = accepted(server);
  uint16_t abort_close[2] = {1, 0};  // linger on, no time: the close resets the connection
  EXPECT_EQ(icall("setsockopt", num(conn), num(sol_socket), num(so_linger), address(abort_close), num(4)), 0);
  EXPECT_EQ(icall("closesocket", num(conn)), 0);
  opened.pop_back();
  // The reset has reached the client when its socket shows an error or
  // the end of the connection; a send after that fails.
  pollfd reset{static_cast<int>(client), POLLIN, 0};
  ASSERT_EQ(poll(&reset, 1, 30000), 1);
  EXPECT_EQ(icall("send", num(client), post("after"), num(5), num(0)), -1);  // still alive: no SIGPIPE
}

TEST_F(Sockets, ADatagramGoesToItsOwnSocket) {
  int64_t s = bound(sock_dgram);
  auto self = loopback(local_port(s));
  EXPECT_EQ(icall("sendto", num(s), post("one"), num(3), num(0), address(self.data()), num(16)), 3);
  EXPECT_EQ(icall("sendto", num(s), post("two"), num(3), num(0), address(self.data()), num(16)), 3);
  char buf[8] = {};
  std::array<uint8_t, 16> from{};
  int32_t from_size = 16;
  // A source buffer in the null page is refused before the datagram is taken.
  EXPECT_EQ(icall("recvfrom", num(s), address(buf), num(8), num(0), num(64), address(&from_size)), -1);
  EXPECT_EQ(icall("recvfrom", num(s), address(buf), num(8), num(2), address(from.data()), address(&from_size)), 3);
  EXPECT_EQ(std::string(buf), "one");  // MSG_PEEK left it there
  EXPECT_EQ(from_size, 16);
  EXPECT_EQ(from, self);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(icall("recvfrom", num(s), address(buf), num(8), num(0), num(0), num(0)), 3);
  EXPECT_EQ(std::string(buf), "one");
  EXPECT_EQ(icall("recv", num(s), address(buf), num(8), num(0)), 3);
  EXPECT_EQ(std::string(buf), "two");
}

// A datagram longer than the buffer fails the receive, as the Windows
// library fails it: the buffer holds its first bytes and the rest is lost
// (left in place by MSG_PEEK).  A stream is read in parts as before.
TEST_F(Sockets, ADatagramLongerThanTheBufferFails) {
  int64_t s = bound(sock_dgram);
  auto self = loopback(local_port(s));
  for (const char* datagram : {"0123456789", "abcdefghij", "ok"})
    EXPECT_EQ(icall("sendto", num(s), post(datagram), num(static_cast<int64_t>(std::strlen(datagram))), num(0),
                    address(self.data()), num(16)),
              static_cast<int64_t>(std::strlen(datagram)));
  char buf[8] = {};
  std::array<uint8_t, 16> from{};
  int32_t from_size = 16;
  EXPECT_EQ(icall("recvfrom", num(s), address(buf), num(4), num(2), address(from.data()), address(&from_size)), -1);
  EXPECT_EQ(std::string(buf), "0123");
  EXPECT_EQ(icall("recv", num(s), address(buf), num(4), num(0)), -1);
  EXPECT_EQ(std::string(buf), "0123");
  EXPECT_EQ(icall("recvfrom", num(s), address(buf), num(0), num(0), address(from.data()), address(&from_size)), -1);
  EXPECT_EQ(icall("recv", num(s), address(buf), num(2), num(0)), 2);  // fits exactly
  EXPECT_EQ(std::string(buf, 2), "ok");

  int64_t server = listening();
  int64_t client = connected_to(server);
  int64_t conn = accepted(server);
  EXPECT_EQ(icall("send", num(client), post("abcd"), num(4), num(0)), 4);
  std::memset(buf, 0, sizeof buf);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(2), num(8)), 2);
  EXPECT_EQ(icall("recvfrom", num(conn), address(buf + 2), num(2), num(8), num(0), num(0)), 2);
  EXPECT_EQ(std::string(buf), "abcd");
}

// accept, getpeername and recvfrom fail with -1 when the slot is too small
// for the peer's address, write neither the buffer nor the slot, and take
// nothing: the connection and the datagram wait for a call whose slot
// fits.  A stream's recvfrom gives no address and needs no room.
TEST_F(Sockets, ASlotTooSmallForThePeersAddressFailsAndTakesNothing) {
  struct family_row {
    int64_t family;
    int32_t size;  // of the family's addresses
    std::vector<int32_t> too_small;
  };
  const family_row rows[] = {{af_inet, 16, {15, 8, 2, 0}}, {af_inet6, 28, {27, 16, 2}}};
  for (const family_row& f : rows) {
    SCOPED_TRACE(f.family);
    int64_t server = bound_on(f.family, sock_stream);
    if (server < 0) GTEST_SKIP() << "no loopback address of family " << f.family;
    ASSERT_EQ(icall("listen", num(server), num(4)), 0);
    auto to_server = loopback_of(f.family, local_port(server));
    int64_t client = open_socket(f.family, sock_stream);
    ASSERT_EQ(icall("connect", num(client), address(to_server.data()), num(f.size)), 0);
    int64_t datagrams = bound_on(f.family, sock_dgram);
    auto to_datagrams = loopback_of(f.family, local_port(datagrams));
    ASSERT_EQ(icall("sendto", num(datagrams), post("ping"), num(4), num(0), address(to_datagrams.data()), num(f.size)),
              4);

    std::array<uint8_t, 32> peer;
    int32_t slot = 0;
    char data[8] = {};
    struct call_row {
      const char* name;
      std::function<int64_t()> call;
    };
    const call_row calls[] = {
        {"accept", [&] { return icall("accept", num(server), address(peer.data()), address(&slot)); }},
        {"getpeername", [&] { return icall("getpeername", num(client), address(peer.data()), address(&slot)); }},
        {"recvfrom",
         [&] {
           return icall("recvfrom", num(datagrams), address(data), num(8), num(0), address(peer.data()),
                        address(&slot));
         }},
    };
    const std::array<uint8_t, 32> untouched = [] {
      std::array<uint8_t, 32> a;
      a.fill(0xAA);
      return a;
    }();
    int64_t conn = -1;
    for (const call_row& c : calls) {
      SCOPED_TRACE(c.name);
      for (int32_t room : f.too_small) {
        peer = untouched;
        slot = room;
        EXPECT_EQ(c.call(), -1) << room;
        EXPECT_EQ(slot, room);
        EXPECT_EQ(peer, untouched);
      }
      peer = untouched;
      slot = f.size;
      int64_t r = c.call();
      EXPECT_NE(r, -1);
      EXPECT_EQ(slot, f.size);
      EXPECT_EQ(record_read<uint16_t>(peer.data(), 0), f.family);
      EXPECT_EQ(peer[f.size], 0xAA);
      if (c.name == std::string("accept")) opened.push_back(conn = r);
    }
    EXPECT_EQ(std::string(data), "ping");

    ASSERT_EQ(icall("send", num(client), post("x"), num(1), num(0)), 1);
    peer = untouched;
    slot = 2;
    EXPECT_EQ(icall("recvfrom", num(conn), address(data), num(8), num(0), address(peer.data()), address(&slot)), 1);
    EXPECT_EQ(slot, 2);
    EXPECT_EQ(peer, untouched);
  }
}

// Receives that Linux would make wait: a datagram socket that was never
// bound fails at once, as the Windows library fails it, while one that
// connect bound receives; a receive of no bytes on a stream answers at
// once what the connection holds and leaves its bytes.
TEST_F(Sockets, ReceivesThatCouldNeverEndAnswerAtOnce) {
  int64_t never_bound = open_socket(af_inet, sock_dgram);
  char buf[8] = {};
  std::array<uint8_t, 16> from{};
  int32_t from_size = 16;
  EXPECT_EQ(icall("recv", num(never_bound), address(buf), num(8), num(0)), -1);
  EXPECT_EQ(
      icall("recvfrom", num(never_bound), address(buf), num(8), num(0), address(from.data()), address(&from_size)), -1);
  EXPECT_EQ(icall("recv", num(never_bound), address(buf), num(0), num(0)), -1);
  EXPECT_EQ(local_port(never_bound), 0);

  int64_t sender = bound(sock_dgram);
  int64_t connected = open_socket(af_inet, sock_dgram);
  auto to_sender = loopback(local_port(sender));
  ASSERT_EQ(icall("connect", num(connected), address(to_sender.data()), num(16)), 0);
  auto to_connected = loopback(local_port(connected));
  ASSERT_EQ(icall("sendto", num(sender), post("dg"), num(2), num(0), address(to_connected.data()), num(16)), 2);
  EXPECT_EQ(icall("recv", num(connected), address(buf), num(8), num(0)), 2);
  EXPECT_EQ(std::string(buf), "dg");

  int64_t server = listening();
  int64_t unconnected = open_socket(af_inet, sock_stream);
  int64_t client = connected_to(server);
  int64_t conn = accepted(server);
  struct row {
    const char* what;
    int64_t socket;
    int64_t length;
    int64_t want;
  };
  const row idle[] = {
      {"a connection", conn, 0, 0},
      {"a length that narrows to 0", conn, int64_t{1} << 32, 0},
      {"a socket never connected", unconnected, 0, -1},
      {"a listening socket", server, 0, -1},
  };
  for (const row& r : idle) {
    EXPECT_EQ(icall("recv", num(r.socket), address(buf), num(r.length), num(0)), r.want) << r.what;
    EXPECT_EQ(icall("recvfrom", num(r.socket), address(buf), num(r.length), num(8), num(0), num(0)), r.want) << r.what;
  }
  EXPECT_EQ(icall("send", num(client), post("kept"), num(4), num(0)), 4);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(4), num(2 | 8)), 4);  // peeked: all four are there
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(0), num(0)), 0);
  EXPECT_EQ(waiting_bytes(conn), "kept");
  EXPECT_EQ(icall("shutdown", num(client), num(sd_send)), 0);
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(1), num(0)), 0);  // the close has come
  EXPECT_EQ(icall("recv", num(conn), address(buf), num(0), num(0)), 0);
}

void on_alarm(int) {}

// An interrupt ends a blocking call: it is not restarted.  The alarm
// repeats, so that one that fires before the call has begun (on a busy
// machine) is followed by one that finds it waiting; a receive that were
// restarted would wait for ever, and the test's safety limit would end it.
TEST_F(Sockets, AnInterruptEndsABlockingReceive) {
  int64_t s = bound(sock_dgram);
  uint32_t never = 0;  // no time-out: only the interrupt can end the call
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_rcvtimeo), address(&never), num(4)), 0);
  struct sigaction sa {}, old{};
  sa.sa_handler = on_alarm;
  sigemptyset(&sa.sa_mask);
  sigaction(SIGALRM, &sa, &old);
  itimerval t{}, off{};
  t.it_value.tv_usec = 100000;
  t.it_interval.tv_usec = 100000;
  setitimer(ITIMER_REAL, &t, nullptr);
  char buf[8];
  EXPECT_EQ(icall("recv", num(s), address(buf), num(8), num(0)), -1);
  setitimer(ITIMER_REAL, &off, nullptr);
  sigaction(SIGALRM, &old, nullptr);
}

// A 48-byte hints record.
std::array<uint8_t, 48> hints(int32_t flags, int32_t family, int32_t socktype) {
  std::array<uint8_t, 48> h{};
  record_write<int32_t>(h.data(), 0, flags);
  record_write<int32_t>(h.data(), 4, family);
  record_write<int32_t>(h.data(), 8, socktype);
  return h;
}

// The text of the address in a Windows record, through inet_ntop.
std::string record_text(const uint8_t* record) {
  const uint8_t* sa = reinterpret_cast<const uint8_t*>(record_read<uint64_t>(record, 32));
  int32_t family = record_read<int32_t>(record, 4);
  char text[64] = {};
  int64_t r = icall("inet_ntop", num(family), address(sa + (family == af_inet ? 4 : 8)), address(text), num(64));
  EXPECT_EQ(r, static_cast<int64_t>(reinterpret_cast<uintptr_t>(text)));
  return text;
}

TEST_F(Sockets, NamesResolveToWindowsRecords) {
  auto h = hints(0x4 | 0x8, af_inet, sock_stream);  // numeric host and service
  uint64_t slot = 0;
  ASSERT_EQ(icall("getaddrinfo", address("127.0.0.1"), address("80"), address(h.data()), address(&slot)), 0);
  const uint8_t* r = reinterpret_cast<const uint8_t*>(slot);
  EXPECT_EQ(record_read<int32_t>(r, 4), af_inet);
  EXPECT_EQ(record_read<int32_t>(r, 8), sock_stream);
  EXPECT_EQ(record_read<uint64_t>(r, 16), 16u);
  EXPECT_EQ(std::memcmp(reinterpret_cast<const void*>(record_read<uint64_t>(r, 32)), loopback(80).data(), 16), 0);
  EXPECT_EQ(record_read<uint64_t>(r, 40), 0u);
  EXPECT_EQ(record_text(r), "127.0.0.1");
  EXPECT_EQ(show(call("freeaddrinfo", num(slot))), "I");

  h = hints(0x2, 0, sock_stream);  // canonical name, any family
  ASSERT_EQ(icall("getaddrinfo", address("localhost"), num(0), address(h.data()), address(&slot)), 0);
  EXPECT_NE(record_read<uint64_t>(reinterpret_cast<const void*>(slot), 24), 0u);
  int records = 0;
  for (const uint8_t* p = reinterpret_cast<const uint8_t*>(slot); p;
       p = reinterpret_cast<const uint8_t*>(record_read<uint64_t>(p, 40)), ++records) {
    int32_t family = record_read<int32_t>(p, 4);
    EXPECT_TRUE(family == af_inet || family == af_inet6) << family;
    EXPECT_EQ(record_read<uint16_t>(reinterpret_cast<const void*>(record_read<uint64_t>(p, 32)), 0), family);
    std::string text = record_text(p);
    EXPECT_TRUE(text == "127.0.0.1" || text == "::1") << text;
  }
  EXPECT_GE(records, 1);
  EXPECT_EQ(show(call("freeaddrinfo", num(slot))), "I");
  EXPECT_EQ(show(call("freeaddrinfo", num(0))), "I");
  EXPECT_EQ(icall("addrinfo"), 48);
}

TEST_F(Sockets, ResolutionFailuresAreWindowsCodes) {
  uint64_t slot = 77;
  struct row {
    std::array<uint8_t, 48> h;
    int64_t code;
  };
  std::array<uint8_t, 48> next_set = hints(0, 0, 0);
  record_write<uint64_t>(next_set.data(), 40, 4096);
  const row table[] = {
      {hints(0x20000, 0, 0), 10022},     // AI_FQDN: no Linux flag
      {hints(0, 10, 0), 10047},          // no Windows family
      {hints(0, 0, 2049), 10044},        // no Windows socket type
      {next_set, 11003},                 // hints must leave the other fields 0
      {hints(0x4, af_inet, 0), 11001},   // numeric host that is no number
  };
  for (const row& t : table)
    EXPECT_EQ(icall("getaddrinfo", address("no-such-host.invalid"), num(0), address(t.h.data()), address(&slot)),
              t.code);
  EXPECT_EQ(slot, 77u);
  // Names are addresses of texts: a byte string is of the wrong kind, and the
  // result slot is needed.
  EXPECT_EQ(show(call("getaddrinfo", post("localhost"), num(0), num(0), address(&slot))), "Z");
  EXPECT_EQ(show(call("getaddrinfo", address("localhost"), num(0), num(0), num(0))), "Z");
}

std::string utf16_text(int64_t at_address) {
  const uint16_t* u = reinterpret_cast<const uint16_t*>(static_cast<uintptr_t>(at_address));
  std::string s;
  for (; *u; ++u) s += static_cast<char>(*u);
  return s;
}

TEST_F(Sockets, ResolutionMessagesShareOneBuffer) {
  int64_t first = icall("gai_strerror", num(11001));
  std::string no_host = utf16_text(first);
  EXPECT_FALSE(no_host.empty());
  EXPECT_EQ(reinterpret_cast<const uint8_t*>(first)[1], 0);  // two bytes a unit
  int64_t second = icall("gai_strerror", num(10022));
  EXPECT_EQ(second, first);
  std::string bad_argument = utf16_text(first);
  EXPECT_NE(bad_argument, no_host);
  EXPECT_EQ(icall("gai_strerror", num("4294978297")), first);  // 2^32 + 11001
  EXPECT_EQ(utf16_text(first), no_host);
  icall("gai_strerror", num(424242));  // no message: the buffer keeps the last one
  EXPECT_EQ(utf16_text(first), no_host);
  EXPECT_EQ(utf16_text(icall("gai_strerror", num("4294967301"))), socket_message(5));  // the low 32 bits
}

TEST_F(Sockets, AddressesTurnIntoTextsAndNamesAndBack) {
  auto a = loopback(80);
  char host[64] = {}, service[16] = {};
  EXPECT_EQ(icall("getnameinfo", address(a.data()), num(16), address(host), num(64), address(service), num(16),
                  num(0x2 | 0x8)),
            0);
  EXPECT_STREQ(host, "127.0.0.1");
  EXPECT_STREQ(service, "80");
  EXPECT_EQ(icall("getnameinfo", address(a.data()), num(16), address(host), num(64), num(0), num(0), num(0x2)), 0);
  EXPECT_EQ(icall("getnameinfo", address(a.data()), num(16), address(host), num(2), num(0), num(0), num(0x2)), 10014);
  EXPECT_EQ(icall("getnameinfo", address(a.data()), num(16), address(host), num(64), num(0), num(0), num(0x20)), 10022);
  record_write<uint16_t>(a.data(), 0, AF_INET6);
  EXPECT_EQ(icall("getnameinfo", address(a.data()), num(16), address(host), num(64), num(0), num(0), num(0x2)), 10047);

  uint8_t binary[16] = {};
  EXPECT_EQ(icall("inet_pton", num(af_inet6), address("::1"), address(binary)), 1);
  EXPECT_EQ(binary[15], 1);
  char text[64] = {};
  EXPECT_EQ(icall("inet_ntop", num(af_inet6), address(binary), address(text), num(-1)),
            static_cast<int64_t>(reinterpret_cast<uintptr_t>(text)));
  EXPECT_STREQ(text, "::1");
  EXPECT_EQ(icall("inet_ntop", num(af_inet6), address(binary), address(text), num(3)), 0);
  EXPECT_EQ(icall("inet_pton", num(af_inet), address("300.1.1.1"), address(binary)), 0);
  EXPECT_EQ(icall("inet_pton", num(10), address("::1"), address(binary)), -1);
  EXPECT_EQ(icall("inet_ntop", num(10), address(binary), address(text), num(64)), 0);

  char name[256] = {}, want[256] = {};
  ::gethostname(want, sizeof want);
  EXPECT_EQ(icall("gethostname", address(name), num(256)), 0);
  EXPECT_STREQ(name, want);
  EXPECT_EQ(icall("gethostname", address(name), num(-1)), -1);
  EXPECT_EQ(show(call("gethostname", num(0), num(256))), "Z");
}

TEST_F(Sockets, OptionsReachLinuxAsTheirLinuxSelves) {
  int64_t s = open_socket(af_inet, sock_stream);
  int fd = static_cast<int>(s);
  uint32_t one = 1;
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_reuseaddr), address(&one), num(4)), 0);
  int v = 0;
  socklen_t n = sizeof v;
  getsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &v, &n);
  EXPECT_EQ(v, 1);
  uint16_t on_for_7[2] = {1, 7};
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_linger), address(on_for_7), num(4)), 0);
  struct linger l{};
  n = sizeof l;
  getsockopt(fd, SOL_SOCKET, SO_LINGER, &l, &n);
  EXPECT_EQ(l.l_onoff, 1);
  EXPECT_EQ(l.l_linger, 7);
  uint32_t ms = 1500;
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_rcvtimeo), address(&ms), num(4)), 0);
  timeval t{};
  n = sizeof t;
  getsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &t, &n);
  EXPECT_EQ(t.tv_sec, 1);
  EXPECT_EQ(t.tv_usec, 500000);
  EXPECT_EQ(icall("setsockopt", num(s), num(6), num(1), address(&one), num(4)), 0);  // TCP_NODELAY
  // Linux's own numbers are no Windows options; a null value reaches the kernel.
  EXPECT_EQ(icall("setsockopt", num(s), num(SOL_SOCKET), num(SO_REUSEADDR), address(&one), num(4)), -1);
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_reuseaddr), num(0), num(4)), -1);
  EXPECT_EQ(icall("setsockopt", num(s), num(sol_socket), num(so_linger), address(on_for_7), num(2)), -1);
  // Unconnected: no peer; a buffer of 0 is refused.
  int32_t size = 16;
  uint8_t buf[16];
  EXPECT_EQ(icall("getpeername", num(s), address(buf), address(&size)), -1);
  EXPECT_EQ(icall("getpeername", num(s), num(0), address(&size)), -1);
}

TEST_F(Sockets, ByteOrderTakesTheLowBitsAndIsNeverNegative) {
  struct row {
    const char* n;
    int64_t want16, want32;
  };
  const row table[] = {
      {"1", 256, 16777216},         {"4660", 13330, 873594880}, {"65537", 256, 16777472},
      {"01", 65535, 4294967295},    {"65280", 255, 16711680},   {"4278190080", 0, 255},
      {"128", 32768, 2147483648},   {"4294967297", 256, 16777216},
  };
  for (const row& r : table) {
    EXPECT_EQ(icall("htons", num(r.n)), r.want16) << r.n;
    EXPECT_EQ(icall("ntohs", num(r.n)), r.want16) << r.n;
    EXPECT_EQ(icall("htonl", num(r.n)), r.want32) << r.n;
    EXPECT_EQ(icall("ntohl", num(r.n)), r.want32) << r.n;
  }
  EXPECT_EQ(icall("ntohl", num(icall("htonl", num(123456789)))), 123456789);
}

TEST_F(Sockets, DescriptorSetsFillThroughTheBuiltIn) {
  std::array<uint8_t, 520> set{};
  EXPECT_EQ(show(call("fd_set", num(7), address(set.data()))), "I");
  EXPECT_EQ(show(call("fd_set", num(7), address(set.data()))), "I");
  EXPECT_EQ(show(call("fd_set", num(-1), address(set.data()))), "I");
  EXPECT_EQ(record_read<uint32_t>(set.data(), 0), 2u);
  EXPECT_EQ(record_read<uint64_t>(set.data(), 8), 7u);
  EXPECT_EQ(record_read<uint64_t>(set.data(), 16), ~uint64_t{0});
}

TEST_F(Sockets, ConstantsAreTheLibrarysNumbers) {
  EXPECT_EQ(icall("af_unspec"), 0);
  EXPECT_EQ(icall("ai_passive"), 1);
  EXPECT_EQ(icall("sock_stream"), 1);
}

}  // namespace
