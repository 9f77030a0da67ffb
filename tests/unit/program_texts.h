// Test helpers: program texts of a given shape.
#pragma once
#include <string>

// The body "a\b\...K(loc..\1)..." with `letters` one-letter parameters and
// `locals` local function names.
inline std::string place_body(int locals, int letters) {
  std::string t;
  for (int i = 0; i < letters; ++i) t += std::string(1, static_cast<char>('a' + i)) + "\\";
  t += "K";
  for (int i = 0; i < locals; ++i) {
    const char suffix[3] = {static_cast<char>('a' + i / 26), static_cast<char>('a' + i % 26), 0};
    t += std::string("(loc") + suffix + "\\1)";
  }
  return t;
}

// A body of n leading lambdas around 1.
inline std::string lambdas(int n) {
  std::string t;
  for (int i = 0; i < n; ++i) t += std::string(1, static_cast<char>('a' + i)) + "\\";
  return t + "1";
}
