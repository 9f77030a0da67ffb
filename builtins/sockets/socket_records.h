// The records of the Windows socket library as programs lay them out in
// memory, and their Linux counterparts.
//
// Programs read and write these records by offset, so they keep the
// Windows layouts and numbers; the socket built-ins never hand a program's
// record to Linux where Linux's differs, but copy it in and out here:
//   - socket addresses: Linux's layouts, but the family field (the first 16
//     bits) holds the Windows family number;
//   - addrinfo: 48 bytes, ai_addrlen 8 bytes at 16, ai_canonname at 24,
//     ai_addr at 32, ai_next at 40 (Linux puts ai_addr before
//     ai_canonname); result lists are translated copies that
//     addrinfo_list_free gives back;
//   - fd_set: 520 bytes, a 32-bit count, 4 untouched bytes and 64 slots of
//     8 bytes;
//   - option values: linger (two 16-bit fields) and time-outs (a 32-bit
//     count of milliseconds).
// Addresses in the null page are never read or written here: they are
// passed on, so that the kernel refuses them, or refused before the call.
#pragma once
#include <sys/socket.h>

#include <cstddef>
#include <cstdint>

#include "builtins/sockets/socket_numbers.h"
#include "support/record_field.h"

// ---- socket addresses ------------------------------------------------------

// A socket address that a program gives (bind, connect, sendto,
// getnameinfo), as Linux reads it.
struct address_in {
  sockaddr_storage copy;
  const sockaddr* p;  // the copy, or the program's null-page address itself
  socklen_t size;
};

// Reads the `size` bytes at p.  False when Linux cannot be given the
// record: a size outside 0..128, or a family that is no Windows family
// Linux knows.  An address in the null page is passed on as it is, with
// its size (0 is no address; the kernel refuses the others).
bool address_in_read(const void* p, int32_t size, address_in* out);

// A program's buffer and 32-bit length slot for a socket address that a call
// stores (accept, recvfrom, getpeername).  The length slot holds the
// buffer's size on entry.
struct address_out {
  void* buffer;  // null: no address is asked for
  void* slot;
  int32_t room;  // the buffer's size, from the slot
  sockaddr_storage copy;
  socklen_t size;
};

// False when the pair cannot be used: a buffer in the null page other than
// 0, a slot in the null page beside a buffer, or a negative size in the
// slot.  A buffer of 0 asks for no address.
bool address_out_open(void* buffer, void* slot, address_out* out);
// What the Linux call is given: null for no address.
sockaddr* address_out_record(address_out& a);
socklen_t* address_out_size(address_out& a);
// After a successful call: the address with its Windows family number,
// and its length in the slot.  The callers refuse a buffer too small for
// the socket's addresses before the call (peer_address_fits), so the
// address is whole; it is never written past the buffer's size.  An
// address of length 0 (a connected stream gives none) changes nothing.
void address_out_store(const address_out& a);

// ---- addrinfo --------------------------------------------------------------

constexpr size_t win_addrinfo_size = 48;
constexpr size_t win_ai_flags = 0;
constexpr size_t win_ai_family = 4;
constexpr size_t win_ai_socktype = 8;
constexpr size_t win_ai_protocol = 12;
constexpr size_t win_ai_addrlen = 16;
constexpr size_t win_ai_canonname = 24;
constexpr size_t win_ai_addr = 32;
constexpr size_t win_ai_next = 40;

// The Linux hints of a program's 48-byte hints record: 0, or the Windows
// error code of the request it makes (unknown flags, family or socket
// type, or a field other than the first four not 0).
int32_t addrinfo_hints_read(const void* record, struct addrinfo* out);

// A Windows list of translated copies of a Linux result list: each record
// is one block holding the record, its socket address and its canonical
// name.  Null when memory runs out (nothing is left allocated).
void* addrinfo_list_make(const struct addrinfo* linux_list);
// Frees a list that addrinfo_list_make made, record by record along
// ai_next; null frees nothing.
void addrinfo_list_free(void* list);

// ---- fd_set ----------------------------------------------------------------

constexpr size_t win_fd_set_size = 520;
constexpr uint32_t win_fd_set_capacity = 64;

// Adds a socket to the set at p, unless the set already holds it or is
// full.  Only the slots below the count (at most 64) are read, and only the
// slot at the count is written, so a count above 64 never leads past the
// record.
void fd_set_add(void* set, uint64_t socket);

// ---- option values ---------------------------------------------------------

// The bytes Linux reads for an option value.
struct option_value {
  union {
    struct linger linger;
    struct timeval timeout;
  } copy;
  const void* p;  // the copy, or the program's value for a plain option
  socklen_t size;
};

// The Linux value of a Windows option value of `size` bytes at p.  False
// when a translated value is too short or at a null-page address.
bool option_value_read(option_form form, const void* p, int32_t size, option_value* out);
