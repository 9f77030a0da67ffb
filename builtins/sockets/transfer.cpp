// Sending and receiving: send, sendto, recv, recvfrom.
//
// One built-in call is one Linux call, with the Windows message flags
// translated.  The bytes to send may be a byte string or bracket data,
// whose own bytes bound the length, so no send reads past a value.  A
// negative length moves nothing and gives -1.  Sending on a connection that
// the peer closed gives -1, never a SIGPIPE death.  A blocking call that an
// interrupt ends fails, and the interrupt is taken before the next step.
#include <sys/socket.h>

#include "builtins/families.h"
#include "builtins/sockets/socket_handles.h"
#include "builtins/sockets/socket_records.h"

namespace {

constexpr c_int failed{-1};

// The descriptor, length and Linux flags of a transfer; false when any is
// refused.
struct transfer {
  int fd;
  size_t size;
  int flags;
};

bool transfer_open(c_int s, c_int length, c_int flags, transfer* t) {
  t->fd = socket_descriptor(s.v);
  t->flags = message_flags_to_linux(flags.i32());
  int32_t size = length.i32();
  t->size = static_cast<size_t>(size);
  return t->fd >= 0 && t->flags >= 0 && size >= 0;
}

c_int send_call(c_int s, c_text_unchecked data, c_int length, c_int flags) {
  transfer t;
  if (!transfer_open(s, length, flags, &t)) return failed;
  return c_int{static_cast<int32_t>(::send(t.fd, data.p, data.clip(t.size), t.flags | MSG_NOSIGNAL))};
}

c_int sendto_call(c_int s, c_text_unchecked data, c_int length, c_int flags, c_addr_unchecked to, c_int to_size) {
  transfer t;
  address_in a;
  if (!transfer_open(s, length, flags, &t) || !address_in_read(to.p, to_size.i32(), &a)) return failed;
  return c_int{static_cast<int32_t>(::sendto(t.fd, data.p, data.clip(t.size), t.flags | MSG_NOSIGNAL, a.p, a.size))};
}

c_int recv_call(c_int s, c_addr_unchecked buffer, c_int length, c_int flags) {
  transfer t;
  if (!transfer_open(s, length, flags, &t)) return failed;
  return c_int{static_cast<int32_t>(::recv(t.fd, buffer.p, t.size, t.flags))};
}

// The sender's address is asked for before anything is received, so a
// buffer or slot that cannot take it loses no datagram.
c_int recvfrom_call(c_int s, c_addr_unchecked buffer, c_int length, c_int flags, c_addr_unchecked from,
                    c_addr_unchecked from_slot) {
  transfer t;
  address_out sender;
  if (!transfer_open(s, length, flags, &t) || !address_out_open(from.p, from_slot.p, &sender)) return failed;
  ssize_t got = ::recvfrom(t.fd, buffer.p, t.size, t.flags, address_out_record(sender), address_out_size(sender));
  if (got >= 0) address_out_store(sender);
  return c_int{static_cast<int32_t>(got)};
}

}  // namespace

const builtin_row transfer_rows[] = {
    socket_row<send_call>("send"),
    socket_row<sendto_call>("sendto"),
    socket_row<recv_call>("recv"),
    socket_row<recvfrom_call>("recvfrom"),
    {nullptr, 0, nullptr},
};
