#include "core/linker/layouts.h"

#include <climits>
#include <string>

#include "support/check.h"

namespace {

int64_t find_byte(const str& t, int64_t from, unsigned char b) {
  for (int64_t i = from; i < str_len(t); ++i)
    if (str_bytes(t)[i] == b) return i;
  return str_len(t);
}

// The slot size: a signed 32-bit decimal number read the way the C library
// reads one (digits after an optional sign, stopping at the first other
// byte), then widened.
int64_t read_size(const str& t, int64_t from, int64_t end) {
  int64_t i = from;
  bool negative = false;
  if (i < end && (str_bytes(t)[i] == '-' || str_bytes(t)[i] == '+')) negative = str_bytes(t)[i++] == '-';
  int64_t n = 0;
  for (; i < end && str_bytes(t)[i] >= '0' && str_bytes(t)[i] <= '9'; ++i) {
    n = n * 10 + (str_bytes(t)[i] - '0');
    if (n > int64_t(INT_MAX) + 1) n = int64_t(INT_MAX) + 1;
  }
  n = negative ? -n : n;
  return static_cast<int32_t>(n < INT_MIN ? INT_MIN : (n > INT_MAX ? INT_MAX : n));
}

std::string gap_text(int64_t n) { return "[[" + std::to_string(n) + "]]"; }

}  // namespace

str layout_add_field(int64_t size, int64_t offset, str name, str text) {
  int64_t slot = find_byte(text, 1, '[');
  int64_t pos = 0;
  for (;;) {
    if (slot >= str_len(text) || str_bytes(text)[slot] != '[') return str_from_text("69");
    int64_t inner = find_byte(text, slot + 1, '[');
    int64_t close = find_byte(text, inner + 2, ']');
    int64_t n = read_size(text, inner + 1, close);
    int64_t next = close + 2;
    int64_t end = pos + n;
    if (offset < end) {
      if (end < offset + size) assert_fail("b", 4427);
      if (inner != slot + 1) assert_fail("b", 4428);
      std::string middle;
      if (offset != pos) middle += gap_text(offset - pos);
      middle += "[" + std::string(str_view(name)) + "[" + std::to_string(size) + "]]";
      if (end != offset + size) middle += gap_text(end - offset - size);
      std::string out(str_view(text).substr(0, static_cast<size_t>(slot)));
      out += middle;
      if (next < str_len(text)) out += str_view(text).substr(static_cast<size_t>(next));
      return str_from_view(out);
    }
    pos = end;
    slot = next;
  }
}

namespace {

struct field_row {
  const char* name;
  int64_t size;
  int64_t offset;
};

struct type_row {
  const char* name;
  int64_t size;
  const field_row* fields;
  int count;
};

// The fields in the order in which they are placed (the result does not
// depend on it).
constexpr field_row addrinfo_fields[] = {
    {"ai_flags", 4, 0},      {"ai_family", 4, 4},    {"ai_socktype", 4, 8},     {"ai_protocol", 4, 12},
    {"ai_addrlen", 8, 16},   {"ai_addr", 8, 32},     {"ai_canonname", 8, 24},   {"ai_next", 8, 40},
};
constexpr field_row dirent_fields[] = {
    {"d_ino", 4, 0}, {"d_off", 4, 4}, {"d_namlen", 8, 16}, {"d_reclen", 2, 8}, {"d_type", 4, 24}, {"d_name", 261, 28},
};

constexpr type_row types[] = {
    {"addrinfo", 48, addrinfo_fields, 8},
    {"dirent", 296, dirent_fields, 6},
    {"fd_set", 520, nullptr, 0},
    {"size_t", 8, nullptr, 0},
    {"socklen_t", 4, nullptr, 0},
    {"time_t", 8, nullptr, 0},
};

}  // namespace

str c_layouts() {
  std::string all = "[";
  for (const type_row& t : types) {
    str text = str_from_view("[" + std::string(t.name) + gap_text(t.size) + "]");
    for (int i = 0; i < t.count; ++i)
      text = layout_add_field(t.fields[i].size, t.fields[i].offset, str_from_text(t.fields[i].name), std::move(text));
    all += str_view(text);
  }
  all += "]";
  return str_from_view(all);
}
