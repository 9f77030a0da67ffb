// Sending and receiving: send, sendto, recv, recvfrom.
//
// One built-in call is one Linux call, with the Windows message flags
// translated.  The bytes to send may be a byte string or bracket data,
// whose own bytes bound the length, so no send reads past a value.  A
// negative length moves nothing and gives -1.  Sending on a connection that
// the peer closed gives -1, never a SIGPIPE death.  A datagram longer than
// the receive buffer gives -1, as in the Windows library: the buffer holds
// its first bytes and the rest is lost.  What the Windows library decides
// without waiting (a datagram socket never bound, a slot too small for the
// sender's address, a receive of no bytes on a stream) is decided from the
// socket's state before the call.  Every transfer is made inside a
// blocking call scope (builtins/blocking_call.h): an interrupt, however
// close before the call or during it, ends the call, which fails, and the
// interrupt is taken before the next step.
#include <sys/socket.h>
#include <sys/uio.h>

#include <cerrno>

#include "builtins/families.h"
#include "builtins/sockets/socket_handles.h"
#include "builtins/sockets/socket_records.h"
#include "builtins/sockets/socket_state.h"
#include "builtins/blocking_call.h"

namespace {

constexpr c_int failed{-1};

// The descriptor, socket type, length and Linux flags of a transfer; false
// when any is refused.
struct transfer {
  int fd;
  int type;
  size_t size;
  int flags;
};

bool transfer_open(c_int s, c_int length, c_int flags, transfer* t) {
  t->fd = socket_descriptor(s.v, &t->type);
  t->flags = message_flags_to_linux(flags.i32());
  int32_t size = length.i32();
  t->size = static_cast<size_t>(size);
  return t->fd >= 0 && t->flags >= 0 && size >= 0;
}

c_int send_call(c_int s, c_text_unchecked data, c_int length, c_int flags) {
  transfer t;
  if (!transfer_open(s, length, flags, &t)) return failed;
  blocking_call b(t.fd);
  if (b.interrupted()) return failed;
  return c_int{static_cast<int32_t>(::send(t.fd, data.p, data.clip(t.size), t.flags | MSG_NOSIGNAL))};
}

c_int sendto_call(c_int s, c_text_unchecked data, c_int length, c_int flags, c_addr_unchecked to, c_int to_size) {
  transfer t;
  address_in a;
  if (!transfer_open(s, length, flags, &t) || !address_in_read(to.p, to_size.i32(), &a)) return failed;
  blocking_call b(t.fd);
  if (b.interrupted()) return failed;
  return c_int{static_cast<int32_t>(::sendto(t.fd, data.p, data.clip(t.size), t.flags | MSG_NOSIGNAL, a.p, a.size))};
}

// Whether a receive fails before any call, from the socket's own state: on
// a datagram socket that was never bound (no datagram can reach it: Linux
// would wait for ever, the Windows library fails the call), and when the
// slot cannot take the sender's address (decided before a datagram is
// taken).
bool receive_refused(const transfer& t, const address_out* from) {
  if (t.type == SOCK_DGRAM && !socket_is_bound(t.fd)) return true;
  return from && !peer_address_fits(t.fd, *from);
}

// One receive into the buffer, and the sender's address into `from` when it
// asks for one.  A stream gives no sender's address (the Windows library
// ignores the buffer and slot there), so `from` is left as it is.  Linux
// gives the part of a datagram that fitted; recvmsg tells that it was cut,
// on any kind of socket (a stream is never cut), and the receive fails
// then.  A receive of no bytes on a stream gives at once what the
// connection holds (0, or -1 when it is not connected or has failed),
// where Linux would wait for data that it does not take.
ssize_t receive(const transfer& t, void* buffer, address_out* from) {
  if (t.type == SOCK_STREAM || (from && !from->buffer)) from = nullptr;
  if (receive_refused(t, from)) return -1;
  bool at_once = t.size == 0 && t.type == SOCK_STREAM;
  blocking_call b(t.fd);
  if (b.interrupted()) return -1;
  iovec bytes{buffer, t.size};
  msghdr m{};
  m.msg_name = from ? address_out_record(*from) : nullptr;
  m.msg_namelen = from ? *address_out_size(*from) : 0;
  m.msg_iov = &bytes;
  m.msg_iovlen = 1;
  ssize_t got = ::recvmsg(t.fd, &m, t.flags | (at_once ? MSG_DONTWAIT : 0));
  if (got < 0) return at_once && (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : -1;
  if (m.msg_flags & MSG_TRUNC) return -1;
  if (from) {
    *address_out_size(*from) = m.msg_namelen;
    address_out_store(*from);
  }
  return got;
}

c_int recv_call(c_int s, c_addr_unchecked buffer, c_int length, c_int flags) {
  transfer t;
  if (!transfer_open(s, length, flags, &t)) return failed;
  return c_int{static_cast<int32_t>(receive(t, buffer.p, nullptr))};
}

// The sender's buffer and slot are tested before anything is received, so
// a pair that cannot take the address loses no datagram.
c_int recvfrom_call(c_int s, c_addr_unchecked buffer, c_int length, c_int flags, c_addr_unchecked from,
                    c_addr_unchecked from_slot) {
  transfer t;
  address_out sender;
  if (!transfer_open(s, length, flags, &t) || !address_out_open(from.p, from_slot.p, &sender)) return failed;
  return c_int{static_cast<int32_t>(receive(t, buffer.p, &sender))};
}

}  // namespace

const builtin_row transfer_rows[] = {
    socket_row<send_call>("send"),
    socket_row<sendto_call>("sendto"),
    writes_by_address(socket_row<recv_call>("recv")),
    writes_by_address(socket_row<recvfrom_call>("recvfrom")),
    {nullptr, 0, nullptr},
};
