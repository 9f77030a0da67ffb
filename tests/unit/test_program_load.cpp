#include <gtest/gtest.h>

#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/reader/program_load.h"
#include "term_text.h"

namespace {

class Loader : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
  report load(const std::string& text) { return program_load(text_str(text)); }
  std::string def(const std::string& name) {
    cellmap_node* n = definitions_get().find(text_str(name));
    return n ? term_text(n->val) : "<missing>";
  }
  bool marked(const std::string& name) { return marked_names_get().find(text_str(name)) != nullptr; }
};

std::string field(const str& s) { return std::string(str_view(s)); }

TEST_F(Loader, MainExpressionAlone) {
  report r = load("K 7");
  EXPECT_EQ(field(r.type), "check");
  EXPECT_EQ(def(""), "(K 7)");
  EXPECT_EQ(def("f"), "<missing>");
}

TEST_F(Loader, EmptyTextsGiveTheEmptyArgument) {
  for (const char* text : {"", "   ", ",fn\\1"}) {
    report r = load(text);
    EXPECT_EQ(field(r.type), "check") << text;
    EXPECT_EQ(def(""), "}") << text;
  }
}

TEST_F(Loader, PlainMarkedAndSkippedDefinitions) {
  report r = load("fn 1,fn\\a\\a,gm()\\2,1+2,hx(a)\\3,fn\\b\\b b");
  EXPECT_EQ(field(r.type), "check");
  EXPECT_EQ(def("fn"), "((\\ b) (b b))");  // the later definition wins
  EXPECT_EQ(def("gm"), "(I 2)");
  EXPECT_TRUE(marked("gm"));
  EXPECT_EQ(def("hx"), "<missing>");  // a binder with an argument is skipped
  load("0,gm()\\2,gm\\3");
  EXPECT_EQ(def("gm"), "3");
  EXPECT_FALSE(marked("gm"));
  load("0,gm\\3,gm()\\4");
  EXPECT_TRUE(marked("gm"));
}

TEST_F(Loader, CapitalsAndBackquoteMayBeRedefined) {
  EXPECT_EQ(field(load("0,K\\5,[`]\\6").type), "check");
  EXPECT_EQ(def("K"), "5");
  EXPECT_EQ(def("`"), "6");
}

TEST_F(Loader, LowerAndBuiltReports) {
  struct row {
    const char* text;
    const char* type;
    const char* say;
    const char* vip;
    const char* tip;
  } rows[] = {
      {"main,a\\1", "lower", "Single lowercase letters (a) cannot be defined as global variables.", "____e", "a"},
      {"0,plus\\1", "built", "Built in function [plus] cannot be re-defined.", "____b", "plus"},
      {"0,[{]\\1", "built", "Built in function [{] cannot be re-defined.", "____b", "{"},
      {"0,[\\]\\1", "built", "Built in function [\\] cannot be re-defined.", "____b", "\\"},
      {"0, load\\1", "built", "Built in function [load] cannot be re-defined.", "____b", "load"},  // the blank is squeezed away
  };
  for (const auto& r : rows) {
    report got = load(r.text);
    EXPECT_EQ(field(got.type), r.type) << r.text;
    EXPECT_EQ(field(got.say), r.say) << r.text;
    EXPECT_EQ(field(got.vip), r.vip) << r.text;
    EXPECT_EQ(field(got.tip), r.tip) << r.text;
    EXPECT_EQ(field(got.way), "") << r.text;
  }
}

TEST_F(Loader, FirstErrorStopsTheLoad) {
  report r = load("0,fn\\1,q\\2,gm\\3");
  EXPECT_EQ(field(r.type), "lower");
  EXPECT_EQ(def("fn"), "1");
  EXPECT_EQ(def("gm"), "<missing>");
}

TEST_F(Loader, CheckerReportsComeFirst) {
  report r = load("f(,gm\\1");
  EXPECT_EQ(field(r.type), "match");
  EXPECT_EQ(def("gm"), "<missing>");
}

TEST_F(Loader, BuiltinPlaceholders) {
  load("0");
  EXPECT_EQ(def("rand"), "Z");
  EXPECT_EQ(def("plus"), "((\\ a) ((\\ b) Z))");
  EXPECT_EQ(def("getnameinfo"),
            "((\\ a) ((\\ b) ((\\ c) ((\\ d) ((\\ e) ((\\ f) ((\\ g) Z)))))))");
}

uint64_t quote_number(const value& v) {
  // The back-quote leaf of (` x).
  return cell_field(value_left(v).c);
}

TEST_F(Loader, BackquotesAreNumberedByLine) {
  load("`1,\nfn\\\n`2,\ngm\\[`]\n");
  cellmap_node* m = definitions_get().find(str());
  cellmap_node* f = definitions_get().find(text_str("fn"));
  ASSERT_TRUE(m && f);
  EXPECT_EQ(quote_number(m->val), 1u);
  EXPECT_EQ(quote_number(f->val), 3u);
  // A skipped piece still takes its number.
  load("0,`1+`2,fn\\\n`3");
  f = definitions_get().find(text_str("fn"));
  EXPECT_EQ(quote_number(f->val), 2u);
}

TEST_F(Loader, OuterLaterBackquoteTakesTheSmallerNumber) {
  // A postfix back-quote on line 2 around one on line 1: walk order gives the
  // outer one (met first) the smaller number.
  load("(`1\n)`");
  cellmap_node* m = definitions_get().find(str());
  ASSERT_TRUE(m);
  EXPECT_EQ(term_text(m->val), "(` (` 1))");
  EXPECT_EQ(cell_field(value_left(m->val).c), 1u);
  EXPECT_EQ(cell_field(value_left(value_right(m->val)).c), 2u);
}

}  // namespace
