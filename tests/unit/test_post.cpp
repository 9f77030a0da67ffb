#include <gtest/gtest.h>

#include <cstring>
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

// The bytes a byte string's text and NUL take.
int64_t text_need(const std::string& payload_bytes) {
  value p = post_of(payload_bytes);
  return post_header_size(p) + post_size(p) + 1;
}

// post_append gives both parts' bytes, whether it extends the string in its
// block or moves it to a new one: across the lengths at which the header
// takes a digit more (64, 4096), into a large block, and with every byte
// value.  A string stays in its block exactly when the block has room.
TEST(Post, AppendGivesBothPartsAcrossHeaderGrowth) {
  struct row {
    int64_t had, added;
  } rows[] = {{0, 0},    {0, 1},    {5, 6},      {62, 1},   {63, 1},  {60, 10},
              {4095, 1}, {4000, 200}, {10, 5000}, {(int64_t(2) << 20) - 3, 7}, {5, int64_t(3) << 20}};
  for (const row& r : rows) {
    std::string a, b;
    for (int64_t i = 0; i < r.had; ++i) a += static_cast<char>(i * 7);
    for (int64_t i = 0; i < r.added; ++i) b += static_cast<char>(255 - i);
    value once = post_append(post_of(a), b.data(), r.added);
    EXPECT_EQ(leaf_string(once), leaf_string(post_of(a + b))) << r.had << "+" << r.added;
    EXPECT_EQ(leaf_bytes(once.c)[leaf_size(once.c)], 0);
    for (const char* more : {"x", "yz)", "(((("}) {
      std::string whole = payload(once);
      whole.append(more);
      cell* c = once.c;
      bool fits = leaf_room(c) >= text_need(whole);
      once = post_append(std::move(once), more, static_cast<int64_t>(std::strlen(more)));
      EXPECT_EQ(once.c == c, fits) << r.had << "+" << r.added;
      EXPECT_EQ(payload(once), whole) << r.had << "+" << r.added;
      EXPECT_EQ(leaf_bytes(once.c)[leaf_size(once.c)], 0);
    }
  }
}

// Appending byte after byte moves the string to a new block a logarithmic
// number of times and writes each byte a bounded number of times; a string
// made whole (not appended to) has no more room than its allocator rounds.
TEST(Post, AppendsGrowTheRoomGeometrically) {
  const int64_t n = 100000;
  value s = post_of("");
  int64_t moves = 0, before = post_bytes_written();
  for (int64_t i = 0; i < n; ++i) {
    cell* c = s.c;
    char b = static_cast<char>('a' + i % 26);
    s = post_append(std::move(s), &b, 1);
    moves += s.c != c;
  }
  EXPECT_EQ(post_size(s), n);
  EXPECT_LE(moves, 20);
  EXPECT_LE(post_bytes_written() - before, 3 * n);
  for (int64_t m : {int64_t(100), int64_t(100000), int64_t(3) << 20}) {
    value whole = post_of(std::string(static_cast<size_t>(m), 'w'));
    EXPECT_LE(leaf_room(whole.c), text_need(std::string(static_cast<size_t>(m), 'w')) + 4096) << m;
  }
}

TEST(Post, NonPostsFailTheCheck) {
  EXPECT_DEATH(post_size(leaf_from_cstr("abc")), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
