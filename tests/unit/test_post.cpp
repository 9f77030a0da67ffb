#include <gtest/gtest.h>

#include <string>

#include "core/values/post.h"
#include "term_text.h"

namespace {

value post_of(const std::string& s) { return post_make(text_str(s)); }
std::string leaf_string(const value& v) { return std::string(str_view(leaf_text(v))); }
std::string payload(const value& p) {
  return std::string(reinterpret_cast<const char*>(post_payload(p)), static_cast<size_t>(post_size(p)));
}

TEST(Post, HeaderWritesTheLengthInBase64) {
  struct row {
    int64_t n;
    const char* header;
  } rows[] = {{0, "()"}, {1, "(a)"}, {3, "(c)"}, {27, "(0)"}, {63, "(~)"}, {64, "(a_)"}, {100, "(a9)"}, {4096, "(a__)"}};
  for (const auto& r : rows) {
    std::string body(static_cast<size_t>(r.n), 'q');
    value p = post_of(body);
    std::string h = r.header;
    EXPECT_EQ(leaf_string(p), h + body) << r.n;
    EXPECT_EQ(post_size(p), r.n);
    EXPECT_EQ(post_header_size(p), static_cast<int64_t>(h.size()));
    EXPECT_EQ(leaf_bytes(p.c)[h.size() + body.size()], 0);  // the leaf's NUL follows
  }
}

TEST(Post, PayloadMayHoldNulAndCloseParen) {
  value p = post_of(std::string("))", 2));
  EXPECT_EQ(leaf_string(p), "(b)))");
  std::string bytes("a\0\n)", 4);
  EXPECT_EQ(payload(post_of(bytes)), bytes);
}

TEST(Post, HalvesArePowersOfTwo) {
  struct row {
    int64_t n, half;
  } rows[] = {{2, 1}, {3, 2}, {4, 2}, {5, 4}, {8, 4}, {9, 8}, {1000, 512}};
  const std::string digits = std::string(1000, '.').replace(0, 10, "0123456789");
  for (const auto& r : rows) {
    std::string body = digits.substr(0, static_cast<size_t>(r.n));
    value p = post_of(body);
    EXPECT_EQ(payload(post_left(p)), body.substr(0, static_cast<size_t>(r.half))) << r.n;
    EXPECT_EQ(payload(post_right(p)), body.substr(static_cast<size_t>(r.n - r.half))) << r.n;
  }
  EXPECT_DEATH(post_left(post_of("x")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(post_right(post_of("")), "ASSERTION FAILED:b:[0-9]+");
}

TEST(Post, ByteTerm) {
  struct row {
    unsigned char b;
    const char* term;
  } rows[] = {
      {65, "((V ((J ((J I) H)) ((J H) H))) ((J ((J H) H)) ((J I) H)))"},
      {0, "((V ((J ((J H) H)) ((J H) H))) ((J ((J H) H)) ((J H) H)))"},
      {255, "((V ((J ((J I) I)) ((J I) I))) ((J ((J I) I)) ((J I) I)))"},
  };
  for (const auto& r : rows) EXPECT_EQ(term_text(post_byte(post_of(std::string(1, static_cast<char>(r.b))))), r.term);
  EXPECT_DEATH(post_byte(post_of("ab")), "ASSERTION FAILED:b:[0-9]+");
}

TEST(Post, ToZits) {
  struct row {
    std::string payload;
    const char* result;
  } rows[] = {
      {"", "[]"},       {"ab", "[ab]"},  {"a[b]", "[a[b]]"}, {"a\nb", "Z"},
      {"]a[", "Z"},     {"[a", "Z"},     {"][", "Z"},        {std::string("\0)", 2), nullptr},
  };
  for (const auto& r : rows) {
    value z = post_to_zits(post_of(r.payload));
    std::string want = r.result ? r.result : "[" + r.payload + "]";
    EXPECT_EQ(leaf_string(z), want) << r.payload;
    if (want != "Z") {
      EXPECT_EQ(cell_field(z.c), want.size());
    }
  }
}

TEST(Post, NonPostsFailTheCheck) {
  EXPECT_DEATH(post_size(leaf_from_cstr("abc")), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
