#include "builtins/sockets/socket_records.h"

#include <netdb.h>
#include <sys/time.h>

#include <cstdlib>
#include <cstring>

#include "support/memory_fault.h"

namespace {

// The family field opens every socket address.
int address_family(const sockaddr_storage& s) { return record_read<uint16_t>(&s, 0); }

// The Windows family number written over a Linux socket address (0xffff
// for a family Windows is not given).
void address_family_to_windows(sockaddr_storage* s) {
  int32_t family = family_to_windows(address_family(*s));
  record_write<uint16_t>(s, 0, static_cast<uint16_t>(family < 0 ? 0xffff : family));
}

}  // namespace

// ---- socket addresses ------------------------------------------------------

bool address_in_read(const void* p, int32_t size, address_in* out) {
  out->size = static_cast<socklen_t>(size);
  if (address_is_null_page(p)) {
    out->p = static_cast<const sockaddr*>(p);
    return true;
  }
  if (size < 0 || static_cast<size_t>(size) > sizeof out->copy) return false;
  std::memset(&out->copy, 0, sizeof out->copy);
  std::memcpy(&out->copy, p, out->size);
  out->p = reinterpret_cast<const sockaddr*>(&out->copy);
  if (out->size < sizeof(uint16_t)) return true;  // too short to name a family: Linux refuses it
  int family = family_to_linux(address_family(out->copy));
  if (family < 0) return false;
  record_write<uint16_t>(&out->copy, 0, static_cast<uint16_t>(family));
  return true;
}

bool address_out_open(void* buffer, void* slot, address_out* out) {
  out->buffer = buffer;
  out->slot = slot;
  out->room = 0;
  out->size = sizeof out->copy;
  if (buffer == nullptr) return true;
  if (address_is_null_page(buffer) || address_is_null_page(slot)) return false;
  out->room = record_read<int32_t>(slot, 0);
  return out->room >= 0;
}

sockaddr* address_out_record(address_out& a) { return a.buffer ? reinterpret_cast<sockaddr*>(&a.copy) : nullptr; }
socklen_t* address_out_size(address_out& a) { return a.buffer ? &a.size : nullptr; }

void address_out_store(const address_out& a) {
  if (!a.buffer || a.size == 0) return;
  sockaddr_storage s = a.copy;
  address_family_to_windows(&s);
  size_t n = a.size < static_cast<socklen_t>(a.room) ? a.size : static_cast<size_t>(a.room);
  std::memcpy(a.buffer, &s, n);
  record_write<int32_t>(a.slot, 0, static_cast<int32_t>(a.size));
}

// ---- addrinfo --------------------------------------------------------------

int32_t addrinfo_hints_read(const void* record, struct addrinfo* out) {
  std::memset(out, 0, sizeof *out);
  for (size_t offset = win_ai_addrlen; offset < win_addrinfo_size; offset += 8)
    if (record_read<uint64_t>(record, offset) != 0) return win_eai_fail;
  int flags = ai_flags_to_linux(record_read<int32_t>(record, win_ai_flags));
  if (flags < 0) return win_eai_badflags;
  int family = family_to_linux(record_read<int32_t>(record, win_ai_family));
  if (family < 0) return win_eai_family;
  int32_t socktype = record_read<int32_t>(record, win_ai_socktype);
  if (socktype != 0 && socktype_to_linux(socktype) < 0) return win_eai_socktype;
  out->ai_flags = flags;
  out->ai_family = family;
  out->ai_socktype = socktype == 0 ? 0 : socktype_to_linux(socktype);
  out->ai_protocol = record_read<int32_t>(record, win_ai_protocol);
  return 0;
}

namespace {

// One Windows record in one block: the record, then its socket address,
// then its canonical name and NUL.
char* addrinfo_record_make(const struct addrinfo& a) {
  size_t address_size = a.ai_addr ? a.ai_addrlen : 0;
  if (address_size > sizeof(sockaddr_storage)) address_size = sizeof(sockaddr_storage);
  size_t name_size = a.ai_canonname ? std::strlen(a.ai_canonname) + 1 : 0;
  char* block = static_cast<char*>(std::calloc(1, win_addrinfo_size + address_size + name_size));
  if (!block) return nullptr;
  record_write<int32_t>(block, win_ai_flags, ai_flags_to_windows(a.ai_flags));
  record_write<int32_t>(block, win_ai_family, family_to_windows(a.ai_family));
  record_write<int32_t>(block, win_ai_socktype, a.ai_socktype);
  record_write<int32_t>(block, win_ai_protocol, a.ai_protocol);
  record_write<uint64_t>(block, win_ai_addrlen, address_size);
  if (address_size) {
    sockaddr_storage s{};
    std::memcpy(&s, a.ai_addr, address_size);
    address_family_to_windows(&s);
    char* address = block + win_addrinfo_size;
    std::memcpy(address, &s, address_size);
    record_write<uint64_t>(block, win_ai_addr, reinterpret_cast<uintptr_t>(address));
  }
  if (name_size) {
    char* name = block + win_addrinfo_size + address_size;
    std::memcpy(name, a.ai_canonname, name_size);
    record_write<uint64_t>(block, win_ai_canonname, reinterpret_cast<uintptr_t>(name));
  }
  return block;
}

}  // namespace

void* addrinfo_list_make(const struct addrinfo* linux_list) {
  void* first = nullptr;
  char* last = nullptr;
  for (const struct addrinfo* a = linux_list; a; a = a->ai_next) {
    char* record = addrinfo_record_make(*a);
    if (!record) {
      addrinfo_list_free(first);
      return nullptr;
    }
    if (last)
      record_write<uint64_t>(last, win_ai_next, reinterpret_cast<uintptr_t>(record));
    else
      first = record;
    last = record;
  }
  return first;
}

void addrinfo_list_free(void* list) {
  while (list) {
    void* next = reinterpret_cast<void*>(static_cast<uintptr_t>(record_read<uint64_t>(list, win_ai_next)));
    std::free(list);
    list = next;
  }
}

// ---- fd_set ----------------------------------------------------------------

void fd_set_add(void* set, uint64_t socket) {
  constexpr size_t slots = 8;
  uint32_t count = record_read<uint32_t>(set, 0);
  if (count >= win_fd_set_capacity) return;
  for (uint32_t i = 0; i < count; ++i)
    if (record_read<uint64_t>(set, slots + 8 * i) == socket) return;
  record_write<uint64_t>(set, slots + 8 * count, socket);
  record_write<uint32_t>(set, 0, count + 1);
}

// ---- option values ---------------------------------------------------------

bool option_value_read(option_form form, const void* p, int32_t size, option_value* out) {
  out->p = p;
  out->size = static_cast<socklen_t>(size);
  if (form == option_form::plain) return true;
  constexpr int32_t windows_size = 4;  // two 16-bit fields, or one 32-bit count
  if (size < windows_size || address_is_null_page(p)) return false;
  if (form == option_form::linger) {
    out->copy.linger = {record_read<uint16_t>(p, 0), record_read<uint16_t>(p, 2)};
    out->size = sizeof out->copy.linger;
  } else {
    uint32_t ms = record_read<uint32_t>(p, 0);
    out->copy.timeout = {static_cast<time_t>(ms / 1000), static_cast<suseconds_t>(ms % 1000) * 1000};
    out->size = sizeof out->copy.timeout;
  }
  out->p = &out->copy;
  return true;
}
