#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/reader/checker.h"
#include "core/reader/parser.h"
#include "core/reader/source.h"
#include "tests/reference_parser.h"

namespace {

str S(const std::string& s) { return str_from_bytes(s.data(), static_cast<int64_t>(s.size())); }

// Compact form of a term: the leaf text ("E" for the empty argument "}"),
// (f x) for an application.
std::string show(const value& v) {
  if (cell_is_leaf(v)) {
    str t = leaf_text(v);
    return str_is(t, "}") ? "E" : std::string(str_view(t));
  }
  return "(" + show(value_left(v)) + " " + show(value_right(v)) + ")";
}

std::string parsed(const std::string& text) { return show(parse_text(S(text))); }

TEST(Parser, PrecedenceAssociativityAndPrimaries) {
  struct row {
    std::string in, out;
  } rows[] = {
      // Levels and associativity.
      {"", "E"},
      {"a;b", "((; a) b)"},
      {"B\\a\\b\\c\\a b(c)", "((\\ B) ((\\ a) ((\\ b) ((\\ c) (a (b c))))))"},
      {"a?b?c", "((? ((? a) b)) c)"},
      {"a&b|c", "((& a) ((| b) c))"},
      {"a=b<c", "((= a) ((< b) c))"},
      {"a#b>c", "((# a) ((> b) c))"},
      {"g x@y", "((@ (g x)) y)"},
      {"a@b c", "(((@ a) b) c)"},
      {"a-b-c", "((- ((- a) b)) c)"},
      {"a:b.c", "((. ((: a) b)) c)"},
      {"a*b+c", "((+ ((* a) b)) c)"},
      {"a%b'c", "((' ((% a) b)) c)"},
      {"a/b*c", "((* ((/ a) b)) c)"},
      {"a^b^c", "((^ a) ((^ b) c))"},
      {"1+2*3^4^5", "((+ 1) ((* 2) ((^ 3) ((^ 4) 5))))"},
      {"g x+y", "(g ((+ x) y))"},
      {"a;b?c&d=e f+g*h^i", "((; a) ((? b) ((& c) ((= d) (e ((+ f) ((* g) ((^ h) i))))))))"},
      {"a^b*c+d e=f&g?h;i", "((; ((? ((& ((= (((+ ((* ((^ a) b)) c)) d) e)) f)) g)) h)) i)"},
      // Empty operands.
      {"-x", "((- E) x)"},
      {"x-", "((- x) E)"},
      {"a;", "((; a) E)"},
      {"a&&b", "((& a) ((& E) b))"},
      {"x\\", "((\\ x) E)"},
      // Call lists.
      {"g(a,b)", "((g a) b)"},
      {"g()", "(g E)"},
      {"g(a,)", "((g a) E)"},
      {"g(,)", "((g E) E)"},
      {"g(x)(y)", "((g x) y)"},
      {"f(a)(b,c)", "(((f a) b) c)"},
      {"(g)(x)", "(g x)"},
      {"(a)(b)", "(a b)"},
      {"[x](y,z)", "(([x] y) z)"},
      {"g(a+b,c d)", "((g ((+ a) b)) (c d))"},
      {"name()\\body", "((\\ (name E)) body)"},
      {"g (x)", "(g x)"},
      // Braces.
      {"x{a,b}y", "((({ x) ((, a) b)) y)"},
      {"x{a,b,c}y", "((({ x) ((, a) ((, b) c))) y)"},
      {"a{b}c;d", "((({ a) b) ((; c) d))"},
      {"x{}y", "((({ x) E) y)"},
      {"{b}c", "((({ E) b) c)"},
      {"a{b}{c}d", "((({ a) b) ((({ E) c) d))"},
      {"(a{b}c)", "((({ a) b) c)"},
      {"x{a{b}c}y", "((({ x) ((({ a) b) c)) y)"},
      // Unary operators.
      {"~x!", "(! (~ x))"},
      {"!~x", "(! (~ x))"},
      {"x!~", "(~ (! x))"},
      {"a!b", "(a (! b))"},
      {"g~x~y", "((g (~ x)) (~ y))"},
      {"g(~x)~y", "((g (~ x)) (~ y))"},
      {"~g(x)", "(~ (g x))"},
      {"!", "(! E)"},
      {"!!", "(! (! E))"},
      {"`x", "(` x)"},
      {"$\"x", "($ (\" x))"},
      {"a~!b", "(a (~ (! b)))"},
      {"~ x", "((~ E) x)"},
      {"f!+1", "((+ (! f)) 1)"},
      // Juxtaposition and primaries.
      {"gx", "gx"},
      {"g x", "(g x)"},
      {"g(x)", "(g x)"},
      {"g1", "(g 1)"},
      {"1g", "(1 g)"},
      {"ab_c", "ab_c"},
      {"12ab34", "((12 ab) 34)"},
      {"KI", "(K I)"},
      {"gK", "(g K)"},
      {"[a]b", "([a] b)"},
      {"g[a]", "(g [a])"},
      {"g [x]", "(g [x])"},
      {"[a b,c]", "[a b,c]"},
      {"[(;)\\{]", "[(;)\\{]"},
      {"a\rb", "((a \r) b)"},
      {"A\x80z", "((A \x80) z)"},
      {"((x))", "x"},
      {"()", "E"},
  };
  for (const auto& r : rows) EXPECT_EQ(parsed(r.in), r.out) << r.in;
}

TEST(Parser, ByteClasses) {
  std::string prefix, call;
  for (int c = 0; c < 256; ++c) {
    if (char_is_prefix_op(static_cast<unsigned char>(c))) prefix.push_back(static_cast<char>(c));
    if (char_is_call_op(static_cast<unsigned char>(c))) call.push_back(static_cast<char>(c));
  }
  EXPECT_EQ(prefix, "!\"$`~");
  EXPECT_EQ(call.size(), 33u);
  for (unsigned char c : std::string("a_z0Z)]\r\x80\xff")) EXPECT_TRUE(call_list_follows(c)) << int(c);
  for (unsigned char c : std::string("({}[~!$\"`, \n+@;\\")) EXPECT_FALSE(call_list_follows(c)) << int(c);
}

// The built-in prelude: 52 definitions, each written after a comma.
const char* const prelude_pieces[52] = {
    "A\\a\\aS BKK",     "B\\a\\b\\c\\a b(c)",   "C\\a\\b\\c\\a c b",   "D\\a\\b\\c\\d\\a b c(d)",
    "E\\a\\b\\c\\d\\e\\a b c(d)e",                "F\\a\\b\\Vb a",       "G\\a\\b\\Lb VKZ VH(V(Va(Qb),Va(Rb)))",
    "H\\a\\I",          "I\\a\\a",              "J\\a\\b\\c\\Va b",    "K\\a\\b\\a",
    "L\\a\\aK K(KH)",   "M\\a\\a a",            "N\\a\\K",             "O\\a\\b\\b a(b)",
    "P\\a\\a XS I",     "Q\\a\\aZK",            "R\\a\\aZH",           "U\\a\\b\\c\\d\\e\\e(Va b,Vc d)",
    "S\\a\\b\\c\\a c b(c)",                       "T\\a\\b\\b a",        "V\\a\\b\\c\\c a b",
    "W\\a\\b\\a b b",   "Z\\a\\Z",              "X\\a\\b\\c\\d\\Vb a(d)c",                  "Y\\a\\b\\a Ya b",
    "[\\]\\a\\b\\c\\Z", "[{]\\a\\b\\c\\Z",      "[`]\\a\\Z",           "[!]\\p\\   p H K",
    "[&]\\q\\r\\q r H", "[|]\\q\\r\\q K r",     "[+]\\plus",           "[-]\\dash",
    "[*]\\mult",        "[/]\\over",            "[%]\\cent",           "[^]\\powa",
    "[<]\\less",        "[>]\\gteq",            "[=]\\same",           "[#]\\diff",
    "[$]\\buck",        "[~]\\wave",            "[.]\\T",              "[@]\\T",
    "[:]\\I",           "[?]\\I",               "[;]\\I",              "[']\\I",
    "[\"]\\I",          "[,]\\I",
};

// Binder and body of every piece, as the parser must build them.
const char* const prelude_terms[52][2] = {
    {"A", "((\\ a) ((a S) ((B K) K)))"},
    {"B", "((\\ a) ((\\ b) ((\\ c) (a (b c)))))"},
    {"C", "((\\ a) ((\\ b) ((\\ c) ((a c) b))))"},
    {"D", "((\\ a) ((\\ b) ((\\ c) ((\\ d) ((a b) (c d))))))"},
    {"E", "((\\ a) ((\\ b) ((\\ c) ((\\ d) ((\\ e) ((a b) ((c d) e)))))))"},
    {"F", "((\\ a) ((\\ b) ((V b) a)))"},
    {"G", "((\\ a) ((\\ b) (((L b) ((V K) Z)) ((V H) ((V ((V a) (Q b))) ((V a) (R b)))))))"},
    {"H", "((\\ a) I)"},
    {"I", "((\\ a) a)"},
    {"J", "((\\ a) ((\\ b) ((\\ c) ((V a) b))))"},
    {"K", "((\\ a) ((\\ b) a))"},
    {"L", "((\\ a) ((a K) (K (K H))))"},
    {"M", "((\\ a) (a a))"},
    {"N", "((\\ a) K)"},
    {"O", "((\\ a) ((\\ b) (b (a b))))"},
    {"P", "((\\ a) ((a (X S)) I))"},
    {"Q", "((\\ a) ((a Z) K))"},
    {"R", "((\\ a) ((a Z) H))"},
    {"U", "((\\ a) ((\\ b) ((\\ c) ((\\ d) ((\\ e) ((e ((V a) b)) ((V c) d)))))))"},
    {"S", "((\\ a) ((\\ b) ((\\ c) ((a c) (b c)))))"},
    {"T", "((\\ a) ((\\ b) (b a)))"},
    {"V", "((\\ a) ((\\ b) ((\\ c) ((c a) b))))"},
    {"W", "((\\ a) ((\\ b) ((a b) b)))"},
    {"Z", "((\\ a) Z)"},
    {"X", "((\\ a) ((\\ b) ((\\ c) ((\\ d) ((V b) ((a d) c))))))"},
    {"Y", "((\\ a) ((\\ b) ((a (Y a)) b)))"},
    {"[\\]", "((\\ a) ((\\ b) ((\\ c) Z)))"},
    {"[{]", "((\\ a) ((\\ b) ((\\ c) Z)))"},
    {"[`]", "((\\ a) Z)"},
    {"[!]", "((\\ p) ((p H) K))"},
    {"[&]", "((\\ q) ((\\ r) ((q r) H)))"},
    {"[|]", "((\\ q) ((\\ r) ((q K) r)))"},
    {"[+]", "plus"},
    {"[-]", "dash"},
    {"[*]", "mult"},
    {"[/]", "over"},
    {"[%]", "cent"},
    {"[^]", "powa"},
    {"[<]", "less"},
    {"[>]", "gteq"},
    {"[=]", "same"},
    {"[#]", "diff"},
    {"[$]", "buck"},
    {"[~]", "wave"},
    {"[.]", "T"},
    {"[@]", "T"},
    {"[:]", "I"},
    {"[?]", "I"},
    {"[;]", "I"},
    {"[']", "I"},
    {"[\"]", "I"},
    {"[,]", "I"},
};

TEST(Parser, PreludePieces) {
  std::string text;
  for (const char* p : prelude_pieces) text += std::string(",") + p;
  ASSERT_EQ(text.size(), 573u);
  report r = report_make();
  int64_t pos = 0;
  ASSERT_TRUE(source_check_brackets(S(text), r, pos)) << std::string(str_view(r.say));
  str sq = source_squeeze(S(text));
  poslist cuts = source_separators(sq, ",");
  ASSERT_EQ(cuts.size(), 52);
  EXPECT_EQ(cuts.front(), 0);
  for (int k = 0; k < 52; ++k) {
    value term = parse_text(field_next(cuts, sq));
    ASSERT_TRUE(!cell_is_leaf(term)) << k;
    value head = value_left(term);
    ASSERT_TRUE(!cell_is_leaf(head)) << k;
    EXPECT_TRUE(leaf_is(value_left(head), "\\")) << k;
    EXPECT_EQ(show(value_right(head)), prelude_terms[k][0]) << k;
    EXPECT_EQ(show(value_right(term)), prelude_terms[k][1]) << prelude_pieces[k];
  }
  EXPECT_TRUE(cuts.empty());
}

// Depth of a term (a leaf is 0), by an explicit stack.
int64_t depth(const value& v) {
  std::vector<std::pair<const cell*, int64_t>> work{{v.c, 0}};
  int64_t best = 0;
  while (!work.empty()) {
    auto [c, d] = work.back();
    work.pop_back();
    best = std::max(best, d);
    if (!cell_is_leaf(c)) {
      work.push_back({cell_left(c), d + 1});
      work.push_back({cell_right(c), d + 1});
    }
  }
  return best;
}

TEST(Parser, LongChainsAndRunsAreReadInLoops) {
  const int n = 100000;
  std::string sum = "1", words = "a", right = "a", post = "x", pre, chain = "g";
  for (int k = 1; k < n; ++k) {
    sum += "+1";
    words += " a";
    right += "^a";
    post += "!";
    pre += "~";
    chain += "~x";
  }
  EXPECT_EQ(depth(parse_text(S(sum))), 2 * (n - 1));
  EXPECT_EQ(depth(parse_text(S(words))), n - 1);
  EXPECT_EQ(depth(parse_text(S(right))), n);
  EXPECT_EQ(depth(parse_text(S(post))), n - 1);
  EXPECT_EQ(depth(parse_text(S(pre + "x"))), n - 1);
  EXPECT_EQ(depth(parse_text(S(chain))), n);
  EXPECT_EQ(depth(parse_text(S("[" + std::string(n, '[') + std::string(n, ']') + "]"))), 0);
}

// Groups nest as deep as memory lets, with separators of every level,
// unary operators, call lists and brace groups at each depth: the parser
// reads them without recursion, so the native stack does not bound them.
TEST(Parser, GroupsNestAsDeepAsMemoryLets) {
  const int64_t deep = 200000;
  std::string text;
  for (int64_t k = 0; k < deep; ++k) text += k % 2 ? "a;b?c&d=e f+g*h^x~g(" : "{";
  text += "x";
  for (int64_t k = deep; k-- > 0;) text += k % 2 ? ")" : "}";
  report r = report_make();
  int64_t pos = 0;
  ASSERT_TRUE(source_check_brackets(S(text), r, pos));
  value v = parse_text(source_squeeze(S(text)));
  EXPECT_TRUE(!cell_is_leaf(v));
  // What `lisp` writes of a list of a million elements: the term is the
  // list, its cells nested on the argument side.
  const int64_t n = 1000000;
  std::string list;
  for (int64_t k = 0; k < n; ++k) list += "(J" + std::to_string(k) + " ";
  list += "K" + std::string(n, ')');
  value l = parse_text(S(list));
  int64_t count = 0;
  const cell* c = l.c;
  while (!cell_is_leaf(c)) {
    const cell* head = cell_left(c);
    ASSERT_FALSE(cell_is_leaf(head));
    EXPECT_TRUE(leaf_is(cell_left(head), "J"));
    if (count < 3) {
      EXPECT_TRUE(leaf_is(cell_right(head), std::to_string(count).c_str()));
    }
    c = cell_right(c);
    ++count;
  }
  EXPECT_EQ(count, n);
  EXPECT_TRUE(leaf_is(c, "K"));
}

TEST(Parser, MegabyteProgramParsesQuickly) {
  std::string text = "main";
  while (text.size() < (1u << 20)) text += ",f\\x\\g(x,[a b],h(x)(y))+1*2{p,q}r";
  str sq = source_squeeze(S(text));
  poslist cuts = source_separators(sq, ",");
  int64_t pieces = 0;
  while (!cuts.empty()) {
    value v = parse_text(field_next(cuts, sq));
    ++pieces;
  }
  EXPECT_GT(pieces, 20000);
}

// Random texts with balanced brackets over the bytes that matter to the
// reader: every one that passes the checker parses, piece by piece, to the
// same term as the literal level-by-level reading.
TEST(Parser, AgreesWithTheLiteralReading) {
  const std::string bytes = "abK1_2()[]{},;\\?&|=<>#  @+-:.*/%'^~!$\"`\n\r\x80";
  uint64_t seed = 12345;
  auto rnd = [&](uint64_t n) {
    seed = seed * 6364136223846793005u + 1442695040888963407u;
    return (seed >> 33) % n;
  };
  int checked = 0;
  for (int round = 0; round < 8000; ++round) {
    std::string text, open;
    int64_t len = static_cast<int64_t>(rnd(24));
    for (int64_t k = 0; k < len; ++k) {
      char c = bytes[rnd(bytes.size())];
      bool in_data = !open.empty() && open.back() == ']';
      if (c == '(' || c == '[' || c == '{') {
        if (in_data && c != '[') c = 'x';
        else open.push_back(c == '(' ? ')' : (c == '[' ? ']' : '}'));
      } else if (c == ')' || c == ']' || c == '}') {
        if (open.empty()) continue;
        c = open.back();
        open.pop_back();
      }
      text.push_back(c);
    }
    while (!open.empty()) {
      text.push_back(open.back());
      open.pop_back();
    }
    report r = report_make();
    int64_t pos = 0;
    if (!source_check_brackets(S(text), r, pos)) continue;
    ++checked;
    str sq = source_squeeze(S(text));
    poslist cuts = source_separators(sq, ",");
    str piece = field_first(cuts, sq);
    for (;;) {
      ASSERT_EQ(show(parse_text(piece)), show(reference_parser::text(piece))) << "[" << text << "]";
      if (cuts.empty()) break;
      piece = field_next(cuts, sq);
    }
  }
  EXPECT_GT(checked, 2000);
}

TEST(ParserDeath, UncheckedTextIsACallersError) {
  EXPECT_DEATH(parse_text(S("(a")), "ASSERTION FAILED:b:[0-9]+");
  EXPECT_DEATH(parse_text(S("a]")), "ASSERTION FAILED:b:[0-9]+");
}

}  // namespace
