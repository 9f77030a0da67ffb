#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <random>
#include <set>
#include <string>

#include "driver/banner.h"
#include "core/machine/report_text.h"
#include "tests/unit/workload.h"

namespace {

std::string S(const str& s) { return std::string(str_view(s)); }
str T(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

TEST(Visible, EveryByteHasOneGlyphAndColour) {
  // The expected glyph and colour of every byte, from the banner's tables.
  const std::string high = "~!@#$%^&*<>-|+/=\\.`'\":;?0123456789";
  const std::string low = "]JABCDEFGHI,KLMNOPQRSTUVWXYZ(){}[";
  std::set<std::pair<char, int>> seen;
  for (int b = 0; b < 256; ++b) {
    char glyph;
    int colour;  // 0 plain, 1 green, 2 red
    if (b >= 33 && b <= 126) glyph = static_cast<char>(b), colour = 0;
    else if (b >= 161 && b <= 254) glyph = static_cast<char>(b - 128), colour = 2;
    else if (b == 32) glyph = ' ', colour = 1;
    else if (b >= 127 && b <= 160) glyph = high[b - 127], colour = 1;
    else glyph = low[(b + 1) & 0xff], colour = 1;
    const char* esc[] = {"", "\x1b[32m", "\x1b[31m"};
    std::string want = std::string(esc[colour]) + glyph + (colour ? "\x1b[m" : "");
    EXPECT_EQ(S(str_visible(T(std::string(1, static_cast<char>(b))))), want) << "byte " << b;
    EXPECT_TRUE(seen.insert({glyph, colour}).second) << "byte " << b << " looks like another";
  }
}

TEST(Visible, EscapesOnlyWhereTheColourChanges) {
  EXPECT_EQ(S(str_visible(T("a\nb"))), "a\x1b[32m,\x1b[mb");
  EXPECT_EQ(S(str_visible(T("\xe1\xe2"))), "\x1b[31mab\x1b[m");
  EXPECT_EQ(S(str_visible(T(""))), "");
  EXPECT_EQ(S(str_visible(T(std::string("\xa0\xff\x00\x7f", 4)))), "\x1b[32m9]J~\x1b[m");
}

TEST(Banner, ArtLinesThenTheNonEmptyFields) {
  report r = report_make();
  r.type = T("alive");
  EXPECT_EQ(S(report_banner(r)),
            "                        /\\\n"
            "\\/\\oh [alive]     /\\   /  \\\n"
            "/\\uck_________/\\_/  \\_/    \\_\n");
  r.say = T("s");
  r.vip = T("v");
  r.tip = T("t");
  r.way = T("w");
  EXPECT_EQ(S(report_banner(r)),
            "                        /\\\n"
            "\\/\\oh [alive]     /\\   /  \\\n"
            "/\\uck_________/\\_/  \\_/    \\_\n"
            " <way> w\n <vip> v\n <tip> t\n <say> s\n");
  r.type = T("a\nb");  // the type word is copied raw
  EXPECT_NE(S(report_banner(r)).find("[a\nb]"), std::string::npos);
}

namespace {

// Everything report_banner_write puts on a descriptor, read back from a
// temporary file.
std::string written_banner(const report& r) {
  FILE* f = tmpfile();
  report_banner_write(fdout{fileno(f)}, r);
  std::string out(static_cast<size_t>(ftell(f)), '\0');
  rewind(f);
  EXPECT_EQ(fread(out.data(), 1, out.size(), f), out.size());
  fclose(f);
  return out;
}

report long_report(int64_t n) {
  report r = report_make();
  r.type = T("range");
  std::string say(static_cast<size_t>(n), 'a');
  for (size_t i = 0; i < say.size(); i += 7) say[i] = ' ';
  r.say = T(say);
  r.tip = T("\n\xe1x");
  return r;
}

}  // namespace

TEST(Banner, WrittenAsMadeEqualsTheBuiltText) {
  report r = long_report(20000);
  r.way = T(std::string("\0\x7f[]", 4));
  EXPECT_EQ(written_banner(r), S(report_banner(r)));
}

// A ten-million-byte field prints within a 1 GB address space, and what it
// writes grows with the field alone: the banner is written as it is made,
// never held whole, and no part of it is written twice.
TEST(Banner, LongFieldPrintsInLittleMemory) {
  const int64_t n = 10000000 / workload_divisor;
  report r = long_report(n);
  FILE* out = tmpfile();
  ASSERT_NE(out, nullptr);
  pid_t pid = fork();
  if (pid == 0) {
#ifndef VORN_SANITIZE  // the sanitizers reserve terabytes of address space
    rlimit lim{int64_t(1) << 30, int64_t(1) << 30};
    setrlimit(RLIMIT_AS, &lim);
#endif
    report_banner_write(fdout{fileno(out)}, r);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  // Every seventh byte of the field is a space, which the banner shows
  // between colour changes; the other bytes are copied once.
  struct stat st;
  ASSERT_EQ(fstat(fileno(out), &st), 0);
  EXPECT_GE(st.st_size, n);
  EXPECT_LE(st.st_size, n + n / 7 * 16 + 4096);
  fclose(out);
}

TEST(ReportText, RoundTripsBalancedFields) {
  report r = report_make();
  EXPECT_EQ(str_len(report_text(r)), 23);
  report back = report_parse(report_text(r));
  EXPECT_EQ(S(back.type), "check");
  EXPECT_EQ(S(back.say), "");
  r.say = T("x [[a][b]] \" ' ) (");
  r.type = T("error");
  r.vip = T("____b");
  r.tip = T("[]");
  r.way = T("way");
  back = report_parse(report_text(r));
  EXPECT_EQ(S(back.say), S(r.say));
  EXPECT_EQ(S(back.type), "error");
  EXPECT_EQ(S(back.vip), "____b");
  EXPECT_EQ(S(back.tip), "[]");
  EXPECT_EQ(S(back.way), "way");
  value v = report_value(r);
  EXPECT_EQ(leaf_tag(value_left(v)), static_cast<unsigned>(']'));
  EXPECT_EQ(S(leaf_text(value_right(v))), S(report_text(r)));
}

TEST(ReportText, ParsesAnyTextSoundly) {
  for (const char* text : {"", "[", "]", "['", "['[\"", "['[\"a", "x", "['[\"a]]]]", "['[\"]][\"[[[[", "[[[[[[[["}) {
    report r = report_parse(T(text));
    (void)r;
  }
  std::mt19937 rng(7);
  const char alphabet[] = "[]\"'ab";
  for (int i = 0; i < 20000; ++i) {
    std::string t;
    int n = static_cast<int>(rng() % 24);
    for (int k = 0; k < n; ++k) t += alphabet[rng() % 6];
    report r = report_parse(T(t));
    EXPECT_LE(str_len(r.say) + str_len(r.type) + str_len(r.vip) + str_len(r.tip) + str_len(r.way),
              static_cast<int64_t>(t.size()));
  }
}

}  // namespace
