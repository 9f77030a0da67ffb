// What the kernel knows of an open socket, read when a call must decide
// before it is made: whether it has a local address, and whether a
// program's buffer can take the address of its peer.  (Its type comes with
// its descriptor: builtins/sockets/socket_handles.h.)
#pragma once

#include "builtins/sockets/socket_records.h"

// Whether the socket has a local address: a port, or a Unix name.  Linux
// gives a socket a port of its own where the Windows library asks for a
// bind first (listen), and a datagram socket without one never receives.
bool socket_is_bound(int fd);

// Whether the buffer that `a` describes can take the address of any peer
// of the socket: no address is asked for, or the slot holds at least the
// size of the socket family's addresses (16 bytes for IPv4, 28 for IPv6,
// 110 for Unix).  Decided before the call, so that a call that cannot
// store the address fails without taking a connection or a datagram.
bool peer_address_fits(int fd, const address_out& a);
