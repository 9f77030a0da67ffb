#include <gtest/gtest.h>

#include <string>

#include "support/excerpt.h"

namespace {

str S(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }
std::string text_of(const str& s) { return std::string(str_view(s)); }

TEST(Excerpt, ClipTextByLength) {
  const std::string t72(72, 'x'), t73 = std::string(69, 'a') + "bcde";
  struct row {
    std::string in, out;
  } rows[] = {
      {"", ""},
      {"abcd", "abcd"},
      {"abcde", "abcde \""},  // exactly five bytes get a blank and a quote
      {"abcdef", "abcdef"},
      {t72, t72},
      {t73, std::string(69, 'a') + "..."},
      {std::string(1000, 'q'), std::string(69, 'q') + "..."},
  };
  for (const auto& r : rows) EXPECT_EQ(text_of(clip_text(S(r.in))), r.out) << r.in.size();
  str shared = S("short text");
  EXPECT_EQ(clip_text(shared).b, shared.b);  // short texts come back as they are
}

TEST(Excerpt, ClipBalancedKeepsBracketsBalanced) {
  const std::string letters(80, 'k');
  struct row {
    const char* what;
    std::string in, wings, no_wings;
  } rows[] = {
      {"balanced and short", "f(x,[a(b]){y}", "f(x,[a(b]){y}", "f(x,[a(b]){y}"},
      {"100 openers", std::string(100, '('), std::string(36, '(') + std::string(36, ')'),
       std::string(36, '(') + std::string(36, ')')},
      {"( inside [ is ordinary", "[(" + letters, "[(" + std::string(69, 'k') + "]", "[(" + std::string(69, 'k') + "]"},
      {"one opener then letters", "(" + letters, "(" + std::string(70, 'k') + ")", "(" + std::string(70, 'k') + ")"},
      {"wings", "{" + letters, "{" + std::string(70, 'k') + "}", "{" + std::string(71, 'k')},
      {"closers pop any kind", "({" + letters, "({" + std::string(68, 'k') + "})", "({" + std::string(69, 'k') + ")"},
      {"nested square", "[[" + letters, "[[" + std::string(68, 'k') + "]]", "[[" + std::string(68, 'k') + "]]"},
      {"opener at 71 is not taken", std::string(71, 'k') + "(abc", std::string(71, 'k'), std::string(71, 'k')},
      {"opener at 70 is", std::string(69, 'k') + "(abc", std::string(69, 'k') + "(a)", std::string(69, 'k') + "(a)"},
      {"stray closer is copied", ")" + letters, ")" + std::string(71, 'k'), ")" + std::string(71, 'k')},
      {"empty", "", "", ""},
  };
  for (const auto& r : rows) {
    EXPECT_EQ(text_of(clip_balanced(S(r.in))), r.wings) << r.what;
    EXPECT_EQ(text_of(clip_balanced_no_wings(S(r.in))), r.no_wings) << r.what;
  }
}

TEST(Excerpt, EscapeTextShowsEveryByte) {
  std::string all;
  for (int c = 0; c < 256; ++c) all += static_cast<char>(c);
  std::string expected;
  for (int c = 0; c < 256; ++c) {
    if (c < 32 || c >= 127 || c == '[' || c == ']') {
      char buf[5];
      std::snprintf(buf, sizeof buf, "[%02X]", c);
      expected += buf;
    } else {
      expected += static_cast<char>(c);
    }
  }
  EXPECT_EQ(text_of(escape_text(S(all))), expected);
  EXPECT_EQ(text_of(escape_text(S("a\nb[c]\xe9\x7f"))), "a[0A]b[5B]c[5D][E9][7F]");
  EXPECT_EQ(text_of(escape_text(str())), "");
}

}  // namespace
