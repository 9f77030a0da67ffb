// The layer between the Windows socket numbers and records that programs
// use and the Linux calls: numbers both ways, socket addresses, addrinfo
// records, fd_set and option values.
#include <gtest/gtest.h>

#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/mman.h>
#include <sys/time.h>
#include <unistd.h>

#include <array>
#include <cstring>
#include <vector>

#include "builtins/sockets/socket_numbers.h"
#include "builtins/sockets/socket_records.h"

namespace {

TEST(SocketNumbers, FamiliesTranslateBothWaysAndUnknownOnesAreRefused) {
  const std::pair<int32_t, int> both[] = {{0, AF_UNSPEC}, {1, AF_UNIX}, {2, AF_INET}, {23, AF_INET6}};
  for (auto [windows, linux_family] : both) {
    EXPECT_EQ(family_to_linux(windows), linux_family) << windows;
    EXPECT_EQ(family_to_windows(linux_family), windows) << windows;
  }
  // Windows 10 is no family; Linux's AF_INET6 must not pass as itself.
  for (int32_t unknown : {10, 6, 17, -1, 65536 + 2}) EXPECT_EQ(family_to_linux(unknown), -1) << unknown;
  EXPECT_EQ(family_to_windows(AF_PACKET), -1);
}

TEST(SocketNumbers, SocketTypesRefuseLinuxFlagBits) {
  EXPECT_EQ(socktype_to_linux(1), SOCK_STREAM);
  EXPECT_EQ(socktype_to_linux(2), SOCK_DGRAM);
  EXPECT_EQ(socktype_to_linux(5), SOCK_SEQPACKET);
  for (int32_t unknown : {0, 6, SOCK_STREAM | SOCK_NONBLOCK, SOCK_DGRAM | SOCK_CLOEXEC, -1})
    EXPECT_EQ(socktype_to_linux(unknown), -1) << unknown;
}

TEST(SocketNumbers, FlagWordsTranslateBitByBit) {
  EXPECT_EQ(message_flags_to_linux(0), 0);
  EXPECT_EQ(message_flags_to_linux(0x8 | 0x2), MSG_WAITALL | MSG_PEEK);
  // 0x40 is Linux's MSG_DONTWAIT, but no Windows flag.
  EXPECT_EQ(message_flags_to_linux(0x40), -1);
  EXPECT_EQ(message_flags_to_linux(0x1 | 0x10000), -1);

  EXPECT_EQ(ai_flags_to_linux(0x1 | 0x2 | 0x4 | 0x8), AI_PASSIVE | AI_CANONNAME | AI_NUMERICHOST | AI_NUMERICSERV);
  EXPECT_EQ(ai_flags_to_linux(0x100 | 0x400 | 0x800), AI_ALL | AI_ADDRCONFIG | AI_V4MAPPED);
  EXPECT_EQ(ai_flags_to_linux(0x20000), -1);  // AI_FQDN: Linux has none
  EXPECT_EQ(ai_flags_to_windows(AI_NUMERICSERV | AI_V4MAPPED | AI_PASSIVE), 0x8 | 0x800 | 0x1);

  EXPECT_EQ(ni_flags_to_linux(0x1 | 0x2 | 0x4 | 0x8 | 0x10),
            NI_NOFQDN | NI_NUMERICHOST | NI_NAMEREQD | NI_NUMERICSERV | NI_DGRAM);
  EXPECT_EQ(ni_flags_to_linux(0x2), NI_NUMERICHOST);
  EXPECT_EQ(ni_flags_to_linux(0x20), -1);
}

TEST(SocketNumbers, OptionsNameTheirLinuxLevelNameAndForm) {
  struct row {
    int32_t level, name;
    linux_option want;
  };
  const row table[] = {
      {0xffff, 0x0004, {SOL_SOCKET, SO_REUSEADDR, option_form::plain}},
      {0xffff, 0x0080, {SOL_SOCKET, SO_LINGER, option_form::linger}},
      {0xffff, 0x1006, {SOL_SOCKET, SO_RCVTIMEO, option_form::millis}},
      {0xffff, 0x1005, {SOL_SOCKET, SO_SNDTIMEO, option_form::millis}},
      {6, 1, {IPPROTO_TCP, TCP_NODELAY, option_form::plain}},
      {0, 4, {IPPROTO_IP, IP_TTL, option_form::plain}},
      {41, 27, {IPPROTO_IPV6, IPV6_V6ONLY, option_form::plain}},
  };
  for (const row& r : table) {
    linux_option o{};
    ASSERT_TRUE(option_to_linux(r.level, r.name, &o)) << r.level << " " << r.name;
    EXPECT_EQ(o.level, r.want.level);
    EXPECT_EQ(o.name, r.want.name);
    EXPECT_EQ(o.form, r.want.form);
  }
  linux_option o;
  // Linux's SOL_SOCKET (1) and SO_REUSEADDR (2) are not the Windows numbers.
  EXPECT_FALSE(option_to_linux(1, 2, &o));
  EXPECT_FALSE(option_to_linux(0xffff, 2, &o));
  EXPECT_FALSE(option_to_linux(0xffff, ~0x4, &o));  // SO_EXCLUSIVEADDRUSE
}

TEST(SocketNumbers, ResolutionErrorsArePositiveWindowsCodesWithMessages) {
  const std::pair<int, int32_t> table[] = {
      {0, 0},           {EAI_NONAME, 11001}, {EAI_AGAIN, 11002},    {EAI_FAIL, 11003},     {EAI_BADFLAGS, 10022},
      {EAI_FAMILY, 10047}, {EAI_SOCKTYPE, 10044}, {EAI_SERVICE, 10109}, {EAI_MEMORY, 8}, {EAI_OVERFLOW, 10014},
      {EAI_SYSTEM, 11003}, {-12345, 11003},
  };
  for (auto [linux_code, windows] : table) {
    EXPECT_EQ(gai_error_to_windows(linux_code), windows) << linux_code;
    EXPECT_NE(socket_message(static_cast<uint32_t>(windows)), nullptr) << windows;
  }
  EXPECT_EQ(socket_message(424242), nullptr);
  for (uint32_t code : {0u, 11001u, 10022u})
    EXPECT_EQ(std::strchr(socket_message(code), '\n'), nullptr) << code;
}

// A Windows socket address for 127.0.0.1 (family 2) or ::1 (family 23).
std::vector<uint8_t> windows_address(uint16_t family, uint16_t port) {
  std::vector<uint8_t> a(family == 23 ? 28 : 16, 0);
  record_write<uint16_t>(a.data(), 0, family);
  record_write<uint16_t>(a.data(), 2, htons(port));
  if (family == 23)
    a[23] = 1;
  else
    record_write<uint32_t>(a.data(), 4, htonl(INADDR_LOOPBACK));
  return a;
}

TEST(SocketRecords, AddressesGoInWithTheLinuxFamily) {
  std::vector<uint8_t> w = windows_address(23, 80);
  address_in a;
  ASSERT_TRUE(address_in_read(w.data(), static_cast<int32_t>(w.size()), &a));
  EXPECT_EQ(a.size, 28u);
  const auto* six = reinterpret_cast<const sockaddr_in6*>(a.p);
  EXPECT_EQ(six->sin6_family, AF_INET6);
  EXPECT_EQ(ntohs(six->sin6_port), 80);
  EXPECT_TRUE(IN6_IS_ADDR_LOOPBACK(&six->sin6_addr));
  EXPECT_EQ(record_read<uint16_t>(w.data(), 0), 23);  // the program's record is not changed

  // Unknown family, sizes Linux would refuse: nothing reaches Linux.
  std::vector<uint8_t> linux_six = windows_address(10, 80);
  EXPECT_FALSE(address_in_read(linux_six.data(), static_cast<int32_t>(linux_six.size()), &a));
  EXPECT_FALSE(address_in_read(w.data(), -1, &a));
  EXPECT_FALSE(address_in_read(w.data(), 129, &a));
  // Too short to hold a family: passed as it is, for Linux to refuse.
  ASSERT_TRUE(address_in_read(w.data(), 1, &a));
  EXPECT_EQ(a.size, 1u);
  // The null page is passed on unread, with its size.
  for (uintptr_t p : {uintptr_t{0}, uintptr_t{8}}) {
    ASSERT_TRUE(address_in_read(reinterpret_cast<void*>(p), 500, &a));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(a.p), p);
    EXPECT_EQ(a.size, 500u);
  }
}

TEST(SocketRecords, AddressesComeOutWithTheWindowsFamilyCutToTheBuffer) {
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  six.sin6_port = htons(443);
  std::array<uint8_t, 40> buffer;
  buffer.fill(0xAA);
  int32_t slot = 8;  // room for only 8 of the 28 bytes
  address_out a;
  ASSERT_TRUE(address_out_open(buffer.data(), &slot, &a));
  std::memcpy(address_out_record(a), &six, sizeof six);
  *address_out_size(a) = sizeof six;
  address_out_store(a);
  EXPECT_EQ(slot, 28);
  EXPECT_EQ(record_read<uint16_t>(buffer.data(), 0), 23);
  EXPECT_EQ(ntohs(record_read<uint16_t>(buffer.data(), 2)), 443);
  EXPECT_EQ(buffer[8], 0xAA);

  // A connected stream gives no address: nothing is written.
  ASSERT_TRUE(address_out_open(buffer.data(), &slot, &a));
  *address_out_size(a) = 0;
  address_out_store(a);
  EXPECT_EQ(slot, 28);

  // No buffer: no address asked for.
  ASSERT_TRUE(address_out_open(nullptr, nullptr, &a));
  EXPECT_EQ(address_out_record(a), nullptr);
  EXPECT_EQ(address_out_size(a), nullptr);
  // Buffers and slots that cannot take an address are refused before a call.
  slot = -1;
  EXPECT_FALSE(address_out_open(buffer.data(), &slot, &a));
  slot = 16;
  EXPECT_FALSE(address_out_open(reinterpret_cast<void*>(16), &slot, &a));
  EXPECT_FALSE(address_out_open(buffer.data(), nullptr, &a));
}

TEST(SocketRecords, HintsAreReadFromTheWindowsRecord) {
  std::array<uint8_t, 48> h{};
  record_write<int32_t>(h.data(), 0, 0x1 | 0x800);
  record_write<int32_t>(h.data(), 4, 23);
  record_write<int32_t>(h.data(), 8, 2);
  record_write<int32_t>(h.data(), 12, 17);
  struct addrinfo out;
  ASSERT_EQ(addrinfo_hints_read(h.data(), &out), 0);
  EXPECT_EQ(out.ai_flags, AI_PASSIVE | AI_V4MAPPED);
  EXPECT_EQ(out.ai_family, AF_INET6);
  EXPECT_EQ(out.ai_socktype, SOCK_DGRAM);
  EXPECT_EQ(out.ai_protocol, 17);
  EXPECT_EQ(out.ai_addr, nullptr);
  EXPECT_EQ(out.ai_next, nullptr);

  struct change {
    size_t offset;
    int64_t value;
    int32_t code;
  };
  const change refused[] = {
      {0, 0x20000, 10022}, {4, 10, 10047}, {8, 2049, 10044}, {16, 16, 11003}, {24, 1, 11003}, {40, 4096, 11003},
  };
  for (const change& c : refused) {
    std::array<uint8_t, 48> bad{};
    if (c.offset < 16)
      record_write<int32_t>(bad.data(), c.offset, static_cast<int32_t>(c.value));
    else
      record_write<int64_t>(bad.data(), c.offset, c.value);
    EXPECT_EQ(addrinfo_hints_read(bad.data(), &out), c.code) << c.offset;
  }
}

TEST(SocketRecords, ResultListsAreWindowsRecordsThatFreeBlockByBlock) {
  sockaddr_in four{};
  four.sin_family = AF_INET;
  four.sin_port = htons(7);
  four.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in6 six{};
  six.sin6_family = AF_INET6;
  char name[] = "here.example";
  struct addrinfo second{};
  second.ai_family = AF_INET6;
  second.ai_socktype = SOCK_DGRAM;
  second.ai_addrlen = sizeof six;
  second.ai_addr = reinterpret_cast<sockaddr*>(&six);
  struct addrinfo first{};
  first.ai_flags = AI_CANONNAME | AI_NUMERICSERV;
  first.ai_family = AF_INET;
  first.ai_socktype = SOCK_STREAM;
  first.ai_protocol = IPPROTO_TCP;
  first.ai_addrlen = sizeof four;
  first.ai_addr = reinterpret_cast<sockaddr*>(&four);
  first.ai_canonname = name;
  first.ai_next = &second;

  void* list = addrinfo_list_make(&first);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(record_read<int32_t>(list, 0), 0x2 | 0x8);
  EXPECT_EQ(record_read<int32_t>(list, 4), 2);
  EXPECT_EQ(record_read<int32_t>(list, 8), 1);
  EXPECT_EQ(record_read<int32_t>(list, 12), IPPROTO_TCP);
  EXPECT_EQ(record_read<uint64_t>(list, 16), 16u);
  EXPECT_STREQ(reinterpret_cast<const char*>(record_read<uint64_t>(list, 24)), "here.example");
  const void* address = reinterpret_cast<const void*>(record_read<uint64_t>(list, 32));
  EXPECT_EQ(record_read<uint16_t>(address, 0), 2);
  EXPECT_EQ(ntohs(record_read<uint16_t>(address, 2)), 7);
  EXPECT_EQ(record_read<uint32_t>(address, 4), htonl(INADDR_LOOPBACK));

  const void* next = reinterpret_cast<const void*>(record_read<uint64_t>(list, 40));
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(record_read<int32_t>(next, 4), 23);
  EXPECT_EQ(record_read<int32_t>(next, 8), 2);
  EXPECT_EQ(record_read<uint64_t>(next, 16), 28u);
  EXPECT_EQ(record_read<uint64_t>(next, 24), 0u);
  EXPECT_EQ(record_read<uint16_t>(reinterpret_cast<const void*>(record_read<uint64_t>(next, 32)), 0), 23);
  EXPECT_EQ(record_read<uint64_t>(next, 40), 0u);
  addrinfo_list_free(list);  // the sanitizer build checks that all is freed
  addrinfo_list_free(nullptr);
  EXPECT_EQ(addrinfo_list_make(nullptr), nullptr);
}

// A 520-byte record that ends where an unreadable page begins, so that a
// read or write past it faults.
struct guarded_set {
  char* pages;
  uint8_t* set;
  guarded_set() {
    long page = sysconf(_SC_PAGESIZE);
    pages = static_cast<char*>(mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
    mprotect(pages + page, page, PROT_NONE);
    set = reinterpret_cast<uint8_t*>(pages + page - win_fd_set_size);
    std::memset(set, 0, win_fd_set_size);
  }
  ~guarded_set() { munmap(pages, 2 * sysconf(_SC_PAGESIZE)); }
  uint32_t count() const { return record_read<uint32_t>(set, 0); }
  uint64_t slot(int i) const { return record_read<uint64_t>(set, 8 + 8 * i); }
};

TEST(SocketRecords, DescriptorSetsHoldEachSocketOnceAndAtMost64) {
  guarded_set g;
  record_write<uint32_t>(g.set, 4, 0xDEADBEEF);
  fd_set_add(g.set, 5);
  EXPECT_EQ(g.count(), 1u);
  EXPECT_EQ(g.slot(0), 5u);
  fd_set_add(g.set, 5);
  EXPECT_EQ(g.count(), 1u);
  fd_set_add(g.set, 5 + (uint64_t{1} << 32));  // differs in the high bits only: another socket
  EXPECT_EQ(g.count(), 2u);
  EXPECT_EQ(g.slot(1), 5 + (uint64_t{1} << 32));
  EXPECT_EQ(record_read<uint32_t>(g.set, 4), 0xDEADBEEFu);  // the padding is never touched

  for (uint64_t s = 100; g.count() < 64; ++s) fd_set_add(g.set, s);
  std::vector<uint8_t> full(g.set, g.set + win_fd_set_size);
  fd_set_add(g.set, 9999);  // the last slot ends at the guard page
  EXPECT_EQ(std::vector<uint8_t>(g.set, g.set + win_fd_set_size), full);

  // A count above 64 is never followed past the record.
  for (uint32_t count : {65u, 1000u, 0xFFFFFFFFu}) {
    record_write<uint32_t>(g.set, 0, count);
    fd_set_add(g.set, 12345);
    EXPECT_EQ(g.count(), count);
  }
}

TEST(SocketRecords, OptionValuesOfTheirOwnLayoutAreTranslated) {
  option_value v;
  uint16_t linger_record[2] = {1, 30};
  ASSERT_TRUE(option_value_read(option_form::linger, linger_record, 4, &v));
  const auto* l = static_cast<const struct linger*>(v.p);
  EXPECT_EQ(l->l_onoff, 1);
  EXPECT_EQ(l->l_linger, 30);
  EXPECT_EQ(v.size, sizeof(struct linger));

  uint32_t ms = 2500;
  ASSERT_TRUE(option_value_read(option_form::millis, &ms, 4, &v));
  const auto* t = static_cast<const struct timeval*>(v.p);
  EXPECT_EQ(t->tv_sec, 2);
  EXPECT_EQ(t->tv_usec, 500000);

  EXPECT_FALSE(option_value_read(option_form::millis, &ms, 3, &v));
  EXPECT_FALSE(option_value_read(option_form::linger, nullptr, 4, &v));

  int32_t one = 1;
  ASSERT_TRUE(option_value_read(option_form::plain, &one, 4, &v));
  EXPECT_EQ(v.p, &one);
  EXPECT_EQ(v.size, 4u);
  // A plain value is the kernel's to read: the null page and any size pass.
  ASSERT_TRUE(option_value_read(option_form::plain, nullptr, -1, &v));
  EXPECT_EQ(v.p, nullptr);
}

}  // namespace
