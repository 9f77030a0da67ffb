#include <gtest/gtest.h>

#include <string>

#include "core/terms/annotate.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/intern.h"
#include "core/machine/machine.h"
#include "core/linker/linker.h"
#include "core/reader/program_load.h"
#include "program_texts.h"
#include "term_text.h"

namespace {

std::string field(const str& s) { return std::string(str_view(s)); }

class Linker : public ::testing::Test {
 protected:
  void SetUp() override { program_load_prelude(); }
  report link(const std::string& text) {
    report loaded = program_load(text_str(text));
    EXPECT_EQ(field(loaded.type), "check") << text;
    return program_link(eval);
  }
};

// A function f with the given local function names and letter binders.
std::string place_text(const std::string& name, int locals, int letters) {
  std::string t = place_body(locals, letters);
  return name.empty() ? t : "1," + name + "\\" + t;
}

TEST_F(Linker, ReportsOfTheChecks) {
  const std::string long_name(80, 'q');
  const std::string clipped = std::string(69, 'q') + "...";
  struct row {
    std::string text, type, say, vip, tip;
  } rows[] = {
      {"K 1,fn\\a\\a", "check", "", "", ""},
      {"1\\x", "funky", "Funky key in expression \\1x.", "", "\\1x"},
      {"1,fn\\p 5{1}2", "funky", "Funky key in expression ({ p5 1 2) in function fn.", "fn", "({ p5 1 2)"},
      // The first one met, function parts before argument parts.
      {"1,fn\\a\\f(1\\x)(2\\y)", "funky", "Funky key in expression \\1x in function fn.", "fn", "\\1x"},
      {"1,fn\\(" + long_name + " a)\\1", "funky", "Funky key in expression (\\ (" + long_name + " a) 1) in function fn.",
       "fn", "(\\ (" + std::string(66, 'q') + "))"},
      {"1," + long_name + "\\(p q r){1}2", "funky", "Funky key in expression ({ (p q r) 1 2) in function " + long_name + ".",
       clipped, "({ (p q r) 1 2)"},
      {"foo", "alive", "Alive function TOP references undefined foo.", "TOP", "foo"},
      {"go,go\\foo", "alive", "Alive function go references undefined foo.", "go", "foo"},
      // abc is visited before zed and becomes its referrer.
      {"abc zed,abc\\zed", "alive", "Alive function abc references undefined zed.", "abc", "zed"},
      {"abcde", "alive", "Alive function TOP references undefined abcde.", "TOP", "abcde \""},
      // The empty main expression is the leaf "}", an operator name.
      {"", "alive", "Alive function TOP references undefined [}].", "TOP", "}"},
      {"go,go\\" + long_name, "alive", "Alive function go references undefined " + long_name + ".", "go", clipped},
      {place_text("fn", 20, 6), "check", "", "", ""},
      {place_text("fn", 20, 7), "place", "Place error in function fn.", "fn", ""},
      {place_text("fn", 27, 0), "place", "Place error in function fn.", "fn", ""},
      {place_text(long_name, 27, 0), "place", "Place error in function " + long_name + ".", clipped, ""},
      {place_text("", 26, 1), "place", "Place error.", "", ""},
      {"1,fn\\" + lambdas(10), "check", "", "", ""},
      {"1,fn\\" + lambdas(11), "arity", "Arity of function fn may not exceed ten.", "fn", ""},
      {lambdas(11), "arity", "Arity of function  may not exceed ten.", "", ""},
      // The local go and the global go both get the letter a.
      {"hx,hx\\(go\\go 1)go,go\\1", "local", "Local variable a unbound in function hx.", "hx", "a"},
      {"1,hx\\(go\\go 1)go,go\\1", "local", "Local variable a unbound in function hx.", "hx", "a"},
      {"1,hx\\x\\(go\\go x)(x go),go\\1", "local", "Local variable a unbound in function hx.", "hx", "a"},
      {"1,hx\\x\\a\\(go\\go x)(x go),go\\1", "local", "Local variable b unbound in function hx.", "hx", "b"},
      {"(go\\go 1)go,go\\1", "local", "Local variable a unbound.", "", "a"},
      {"1," + long_name + "\\(go\\go 1)go,go\\1", "local", "Local variable a unbound in function " + long_name + ".",
       std::string(72, 'q'), "a"},
  };
  for (const row& r : rows) {
    SetUp();
    report out = link(r.text);
    EXPECT_EQ(field(out.type), r.type) << r.text;
    EXPECT_EQ(field(out.say), r.say) << r.text;
    EXPECT_EQ(field(out.vip), r.vip) << r.text;
    EXPECT_EQ(field(out.tip), r.tip) << r.text;
    EXPECT_EQ(field(out.way), "") << r.text;
  }
}

TEST_F(Linker, TheLayoutsReplaceTheProgramsUnderscore) {
  EXPECT_EQ(field(link("_,_\\5").type), "check");
  str layout = leaf_text(value_of(definition_body("_")));
  EXPECT_EQ(str_len(layout), 272);
  EXPECT_TRUE(value_is_zits(value_of(definition_body("_"))));
}

TEST_F(Linker, PairBindersAreSplit) {
  EXPECT_EQ(field(link("p q{V 1 2}p").type), "check");
  EXPECT_EQ(definition_text(""), "((({ q) ((V 1) 2)) ((({ p) (q K)) ((({ q) (q H)) p)))");
}

TEST_F(Linker, BrokenDefinitionsArePrunedSilently) {
  EXPECT_EQ(field(link("hx 1,hx\\I,fx\\foo,gx\\x\\fx x,ux\\gx,K\\foo,S\\a\\b\\c\\a,C\\gx").type), "check");
  for (const char* gone : {"fx", "gx", "ux"}) EXPECT_EQ(definition_text(gone), "<missing>") << gone;
  EXPECT_EQ(definition_text("hx"), "I");
  // A broken program definition of a prelude name gets the prelude body
  // back, and so does a prelude name that uses a broken one.
  EXPECT_EQ(definition_text("K"), "((\\ a) ((\\ b) a))");
  EXPECT_EQ(definition_text("C"), "((\\ a) ((\\ b) ((\\ c) ((a c) b))))");
  EXPECT_EQ(definition_text("S"), "((\\ a) ((\\ b) ((\\ c) a)))");  // not broken: the program's own
  EXPECT_EQ(prelude_snapshot_get().root, nullptr);
}

TEST_F(Linker, LocalFunctionNamesBecomeFreeLetters) {
  EXPECT_EQ(field(link("1,fn\\a\\c\\(go\\go a)(ha\\[+]\\ha+c)").type), "check");
  EXPECT_EQ(definition_text("fn"), "((\\ a) ((\\ c) (((\\ d) (d a)) ((\\ e) ((\\ b) ((b e) c))))))");
}

TEST_F(Linker, BackQuotesAreEvaluatedOrWrapped) {
  EXPECT_EQ(field(link("fn(`(K 5 7)),\nfn\\x\\`x").type), "check");
  EXPECT_EQ(definition_text(""), "(fn 5)");
  EXPECT_EQ(definition_text("fn"), "((\\ x) ((((U 2) [fn]) [x]) x))");
}

// A name keeps the parameters it was written with when a back-quote makes
// its body a lambda; its leaves may have cached its arity by then.  Here
// bb's evaluation caches sq's arity in aa's body, and zz's evaluation calls
// sq through that very leaf after sq's body was replaced.
TEST_F(Linker, BackQuotesKeepTheParametersOfTheName) {
  EXPECT_EQ(field(link("cc 3,aa\\f\\x\\f x sq,bb\\`(aa K 1),cc\\y\\sq y,sq\\`(K(x\\x)1),"
                       "zz\\`(aa(a\\b\\b a)3),tt\\c\\`(K(x\\x)1)")
                      .type),
            "check");
  EXPECT_EQ(definition_text("sq"), "((B I) ((\\ x) x))");
  EXPECT_EQ(definition_text("zz"), "3");
  EXPECT_EQ(definition_text("tt"), "((\\ c) ((B I) ((\\ x) x)))");
}

// A body left open by renaming must not reach link-time evaluation: the
// link fails with "local" before any back-quote is evaluated.
TEST_F(Linker, OpenBodiesAreReportedBeforeAnyEvaluation) {
  report out = link("`(hx 1),hx\\x\\(go\\go x)go,go\\1");
  EXPECT_EQ(field(out.type), "local");
  EXPECT_EQ(field(out.say), "Local variable a unbound in function hx.");
  EXPECT_EQ(definition_text(""), "(` (hx 1))");
}

TEST_F(Linker, BodiesAreInternedAndAnnotated) {
  EXPECT_EQ(field(link("fn,fn\\gn(K 1),gn\\K 1").type), "check");
  EXPECT_EQ(cell_right(definition_body("fn")), definition_body("gn"));
  EXPECT_EQ(intern_find(value_of(definition_body("gn"))), definition_body("gn"));
  EXPECT_EQ(intern_find(value_of(definition_body("fn"))), nullptr);  // not final
  for (cellmap_node* it = definitions_get().begin(); it;) {
    cellmap_node* n = tree_next(it);
    EXPECT_TRUE(cell_annotated(n->val.c)) << field(n->key);
  }
}

TEST_F(Linker, LongOperatorChains) {
  std::string chain = "1";
  for (int i = 1; i < 100000; ++i) chain += "+1";
  EXPECT_EQ(field(link(chain).type), "check");
}

// A prelude name given a broken definition gets its prelude body back and
// breaks nothing that uses it: the built-in placeholders, which use Z, stay.
TEST_F(Linker, ABrokenPreludeNameIsRestoredWithoutTakingItsUsers) {
  EXPECT_EQ(field(link("0,Z\\a\\,fn\\Z 1").type), "check");
  EXPECT_EQ(definition_text("Z"), "((\\ a) Z)");
  EXPECT_EQ(definition_text("plus"), "((\\ a) ((\\ b) Z))");
  EXPECT_EQ(definition_text("fn"), "(Z 1)");
}

}  // namespace
