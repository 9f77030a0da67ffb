// Small helpers for the number tests: strings, hex bytes and bit lists.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/terms/cell.h"
#include "support/str.h"

namespace numtest {

inline std::string S(const str& s) { return std::string(str_chars(s), static_cast<size_t>(str_len(s))); }
inline str T(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

// "b3 04" -> the bytes b3, 04.
inline str hex(const std::string& h) {
  std::string bytes;
  for (size_t i = 0; i < h.size();) {
    if (h[i] == ' ') {
      ++i;
      continue;
    }
    bytes.push_back(static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16)));
    i += 2;
  }
  return T(bytes);
}

inline std::string to_hex(const str& s) {
  std::string r;
  char buf[4];
  for (int64_t i = 0; i < str_len(s); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02x" : "%02x", str_bytes(s)[i]);
    r += buf;
  }
  return r;
}

inline value leaf(const std::string& t) { return leaf_from_str(T(t)); }
inline std::string text(const value& v) { return S(leaf_text(v)); }

// ((J b0) ((J b1) ... end)) for bits "KH..." (any byte is taken as a leaf
// name), ending in a leaf of the given text.
inline value bit_list(const std::string& bits, const std::string& end) {
  value acc = leaf(end);
  for (size_t i = bits.size(); i-- > 0;) acc = apply2(leaf("J"), leaf(std::string(1, bits[i])), std::move(acc));
  return acc;
}

// A list of n cells alternating K and H, ending in K, built iteratively.
inline value long_list(int64_t n) {
  value j = leaf("J"), k = leaf("K"), h = leaf("H");
  value acc = k;
  for (int64_t i = 0; i < n; ++i) acc = apply2(j, (i % 2) ? h : k, std::move(acc));
  return acc;
}

}  // namespace numtest
