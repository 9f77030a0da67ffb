#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "builtins/language/runtime_load.h"
#include "core/terms/annotate.h"
#include "core/values/cray.h"
#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/numbers/hint.h"
#include "core/terms/intern.h"
#include "core/terms/kinds.h"
#include "core/machine/machine.h"
#include "core/linker/linker.h"
#include "core/reader/program_load.h"
#include "core/values/post.h"
#include "core/numbers/real.h"
#include "core/terms/registry.h"
#include "core/machine/report_text.h"
#include "core/values/zits.h"
#include "program_texts.h"
#include "term_text.h"

namespace {

std::string field(const str& s) { return std::string(str_view(s)); }

value post_of(const std::string& t) { return post_from_bytes(t.data(), static_cast<int64_t>(t.size())); }

// A running program: the prelude, a small start-up program, linked.
class LoadText : public ::testing::Test {
 protected:
  void SetUp() override {
    program_load_prelude();
    report loaded = program_load(text_str("prog 1,prog\\a\\a+1"));
    ASSERT_EQ(field(loaded.type), "check");
    ASSERT_EQ(field(program_link(eval).type), "check");
  }
  void TearDown() override { intern_clear(); }

  load_outcome run(const std::string& text, bool walk = true) { return load_text(post_of(text), walk); }
  // The result of a load that must succeed, as term text.
  std::string value_of_load(const std::string& text) {
    load_outcome o = run(text);
    EXPECT_TRUE(o.has_text);
    EXPECT_EQ(field(o.failure.type), "check") << text << ": " << field(o.failure.say);
    return o.result.c ? term_text(o.result) : "<none>";
  }
  bool marked(const std::string& name) { return marked_names_get().find(text_str(name)) != nullptr; }
  // Every definition and mark, as one text.
  std::string tables() {
    std::string t;
    for (cellmap_node* it = definitions_get().begin(); it;) {
      cellmap_node* n = tree_next(it);
      t += field(n->key) + "=" + term_text(n->val) + ";";
    }
    for (strset_node* it = marked_names_get().begin(); it;) t += "!" + field(tree_next(it)->key);
    return t;
  }
};

// A function with the given local function names and letter binders.
std::string place_text(const std::string& name, int locals, int letters) {
  std::string t = place_body(locals, letters);
  return name.empty() ? t : name + "\\" + t;
}

// Every failure with its report; `load` meets the same failure, and
// neither leaves anything in the tables.
TEST_F(LoadText, EveryFailureHasItsReportAndLeavesTheTablesAsTheyWere) {
  const std::string long_name(80, 'q');
  const std::string clipped = std::string(69, 'q') + "...";
  const std::string long_text = "1" + std::string(90, '+') + "1,x\\3";
  struct row {
    std::string text, type, say, vip, tip, way;
  } rows[] = {
      {"(1", "match", "Dangling left-parenthesis at [_____].", "_____", "", "yes"},
      {"(a,b)", "comma", "Comma at [____b] is not part of a valid call list.", "____b", "", "(a,b)"},
      {"}bye now",
       "error",
       "Programmatically generated error. The first character in the program is right wing. This error can be used "
       "by the road function to exit the program immediately with a short message.",
       "", "bye now", "}bye now"},
      {"1+2, x\\3", "lower", "Single lowercase letters (x) cannot be defined as global variables.", "____d", "x",
       "1+2, x\\3"},
      {long_text, "lower", "Single lowercase letters (x) cannot be defined as global variables.", "___a2", "x",
       long_text.substr(0, 72)},
      // Read in text order: the earlier piece wins over any later check.
      {"0,K\\1,[\\]\\1", "built", "Built in function \\ cannot be re-defined.", "____f", "\\", "0,K\\1,[\\]\\1"},
      {"0,[{]\\1", "built", "Built in function { cannot be re-defined.", "____b", "{", "0,[{]\\1"},
      {"0,gg\\1,K\\1", "roads", "Attempt to redefine function K using the road function.", "K", "", "0,gg\\1,K\\1"},
      {"0,[+]\\1", "roads", "Attempt to redefine function + using the road function.", "+", "", "0,[+]\\1"},
      {"0,plus\\1", "roads", "Attempt to redefine function plus using the road function.", "plus", "", "0,plus\\1"},
      {"0,prog\\1", "roads", "Attempt to redefine function prog using the road function.", "prog", "", "0,prog\\1"},
      {"1\\x", "funky", "Funky key in expression \\1x.", "", "\\1x", "1\\x"},
      {"1,fn\\p 5{1}2", "funky", "Funky key in expression ({ p5 1 2) in function fn.", "fn", "({ p5 1 2)",
       "1,fn\\p 5{1}2"},
      {"q+1", "alive", "Alive function TOP references undefined function q.", "TOP", "q", "q+1"},
      {"step 1,step\\a\\q+a", "alive", "Alive function step references undefined function q.", "step", "q",
       "step 1,step\\a\\q+a"},
      // abc is visited before zed and becomes its referrer.
      {"abc zed,abc\\zed", "alive", "Alive function abc references undefined function zed.", "abc", "zed",
       "abc zed,abc\\zed"},
      {"", "alive", "Alive function TOP references undefined function [}].", "TOP", "}", ""},
      {"1,zz\\" + place_text("", 27, 0) + ",aa\\" + place_text("", 27, 0), "place", "Place error in function aa.", "aa",
       "", ""},
      {place_text("", 26, 1), "place", "Place error.", "", "", ""},
      {"1," + long_name + "\\" + lambdas(11), "arity", "Arity of function " + long_name + " may not exceed ten.",
       clipped, "", ""},
      {lambdas(11), "arity", "Arity of function  may not exceed ten.", "", "", ""},
      // The local K and the global K both become the letter a.
      {"0,fn\\K(K\\1)", "local", "Local variable a unbound in function fn.", "fn", "a", "0,fn\\K(K\\1)"},
      {"0,mm()\\1,fn\\a\\b\\(go\\go a)(a go),go\\1", "local", "Local variable c unbound in function fn.", "fn", "c",
       ""},
      {"K(K\\1)", "local", "Local variable a unbound.", "", "a", "K(K\\1)"},
  };
  for (const row& r : rows) {
    const std::string before = tables();
    load_outcome o = run(r.text);
    EXPECT_TRUE(o.has_text);
    EXPECT_EQ(o.result.c, nullptr) << r.text;
    EXPECT_EQ(field(o.failure.type), r.type) << r.text;
    EXPECT_EQ(field(o.failure.say), r.say) << r.text;
    EXPECT_EQ(field(o.failure.vip), r.vip) << r.text;
    EXPECT_EQ(field(o.failure.tip), r.tip) << r.text;
    if (!r.way.empty()) EXPECT_EQ(field(o.failure.way), r.way) << r.text;
    else EXPECT_EQ(field(o.failure.way), r.text.substr(0, 72)) << r.text;
    EXPECT_EQ(tables(), before) << r.text;
    EXPECT_EQ(field(run(r.text, false).failure.type), r.type) << r.text;
    EXPECT_EQ(tables(), before) << r.text;
  }
}

TEST_F(LoadText, ArgumentTexts) {
  static const char text[] = "20+3\0+1";
  const int64_t address = static_cast<int64_t>(reinterpret_cast<uintptr_t>(text));
  struct row {
    value arg;
    bool has_text;
    std::string text;
  } rows[] = {
      {post_from_bytes(text, 7), true, std::string(text, 7)},  // the payload keeps its NUL
      {hint_from_i64(address), true, "20+3"},
      {zits_make(text_str("20+3")), true, "20+3"},
      {cray_make_empty(0), true, ""},
      {hint_from_i64(0), false, ""},
      {hint_from_i64(4095), false, ""},
      {real_from_double(1.5), false, ""},
      {leaf_from_cstr("001"), false, ""},  // a numb
      {leaf_from_cstr("K"), false, ""},
      {apply1(leaf_from_cstr("I"), leaf_from_cstr("K")), false, ""},
  };
  for (size_t i = 0; i < sizeof rows / sizeof rows[0]; ++i) {
    str out = text_str("unchanged");
    EXPECT_EQ(load_argument_text(rows[i].arg, out), rows[i].has_text) << i;
    if (rows[i].has_text) {
      EXPECT_EQ(field(out), rows[i].text) << i;
    }
    load_outcome o = load_text(rows[i].arg, true);
    EXPECT_EQ(o.has_text, rows[i].has_text) << i;
  }
  EXPECT_EQ(term_text(load_text(hint_from_i64(address), false).result), "23");
  EXPECT_EQ(term_text(load_text(zits_make(text_str("20+3")), false).result), "23");
  // The empty text's main expression is the empty-argument leaf.
  EXPECT_EQ(field(load_text(cray_make_empty(0), true).failure.tip), "}");
}

TEST_F(LoadText, DefinitionsJoinTheTables) {
  const std::string main_before = definition_text("");
  EXPECT_EQ(value_of_load("twice(1),twice\\a\\a+a"), "2");
  EXPECT_EQ(definition_text("twice"), "((\\ a) ((+ a) a))");
  EXPECT_EQ(definition_text(""), main_before);  // the main expression is not stored
  EXPECT_EQ(field(run("twice(1),twice\\a\\a+a").failure.type), "roads");
  // A later globals' use: the new name is an ordinary global.
  EXPECT_EQ(value_of_load("twice(prog 4)"), "10");
  // The marked form, and the later of two pieces with the same name.
  EXPECT_EQ(value_of_load("mm+dd+ee,mm()\\1+2,dd\\1,dd()\\2,ee()\\3,ee\\4"), "9");
  EXPECT_EQ(definition_text("mm"), "(I ((+ 1) 2))");
  EXPECT_EQ(definition_text("dd"), "(I 2)");
  EXPECT_EQ(definition_text("ee"), "4");
  EXPECT_TRUE(marked("mm"));
  EXPECT_TRUE(marked("dd"));
  EXPECT_FALSE(marked("ee"));
  // A piece that is no definition is skipped.
  EXPECT_EQ(value_of_load("0,2+3,(ff gg)\\1,\\2"), "0");
}

TEST_F(LoadText, DefinitionsThatNeedUndefinedNamesAreDropped) {
  EXPECT_EQ(value_of_load("0,one\\two,two()\\q,kept\\5,uses\\kept+one"), "0");
  EXPECT_EQ(definition_text("kept"), "5");
  for (const char* gone : {"one", "two", "uses"}) {
    EXPECT_EQ(definition_text(gone), "<missing>") << gone;
    EXPECT_FALSE(marked(gone)) << gone;
  }
  // A definition with an unbound letter counts as broken too.
  EXPECT_EQ(value_of_load("1,open\\y"), "1");
  EXPECT_EQ(definition_text("open"), "<missing>");
  EXPECT_EQ(field(run("open,open\\y", false).failure.type), "alive");
}

// A failed closedness test comes after the merge; the merge is taken back,
// and the names can be defined by a later text.
TEST_F(LoadText, AnOpenBodyTakesTheMergeBack) {
  const std::string before = tables();
  EXPECT_EQ(field(run("gg+hh,gg\\1,hh()\\2,fn\\K(K\\1)").failure.type), "local");
  EXPECT_EQ(tables(), before);
  EXPECT_EQ(value_of_load("gg+hh,gg\\1,hh()\\2"), "3");
}

TEST_F(LoadText, BackQuotes) {
  // Lines count the loaded text's newlines; back-quotes in bracket data do
  // not count.
  EXPECT_EQ(value_of_load("[`]\n,fn\\x\\\n`x"), "[`]");
  EXPECT_EQ(definition_text("fn"), "((\\ x) ((((U 3) [fn]) [x]) x))");
  // A closed back-quoted term is evaluated before the merge, against the
  // definitions as they were: those of an earlier text serve.
  EXPECT_EQ(value_of_load("0,tw\\a\\a+a"), "0");
  EXPECT_EQ(value_of_load("`(tw 3)"), "6");
  EXPECT_EQ(value_of_load("gn 0,gn\\z\\`(tw 5)+(hn 1),hn\\x\\x+2"), "13");
  EXPECT_EQ(definition_text("gn"), "((\\ z) ((+ 10) (hn 1)))");
  // An open one is wrapped; its annotation meets the text's own names after
  // the merge.
  EXPECT_EQ(value_of_load("fr 2,fr\\x\\`(gh x),gh\\x\\x+1"), "((((U 1) [fr]) [(gh x)]) 3)");
}

// A closed back-quoted term that names a definition of its own text cannot
// be evaluated before the merge: the call fails as if the name were
// undefined, and leaves nothing of the text behind.
TEST_F(LoadText, BackQuotesNamingTheirOwnTextFail) {
  const std::string before = tables();
  load_outcome o = run("gm 0,gm\\z\\`(hm 1)+z,hm\\x\\x+2");
  EXPECT_EQ(field(o.failure.type), "alive");
  EXPECT_EQ(field(o.failure.say), "Alive function gm references undefined function hm.");
  EXPECT_EQ(field(o.failure.vip), "gm");
  EXPECT_EQ(field(o.failure.tip), "hm");
  o = run("`(hm 1),hm\\x\\x+2");
  EXPECT_EQ(field(o.failure.say), "Alive function TOP references undefined function hm.");
  EXPECT_EQ(field(run("`hm,hm\\x\\x+2", false).failure.type), "alive");
  EXPECT_EQ(tables(), before);
}

// A back-quote that makes a body a lambda keeps the parameters the name was
// written with: its leaves cache that arity.
TEST_F(LoadText, BackQuotesKeepTheParametersOfTheName) {
  EXPECT_EQ(value_of_load("kk 1 2,kk\\`(a\\b\\a)"), "1");
  EXPECT_EQ(definition_text("kk"), "((B I) ((\\ a) ((\\ b) a)))");
  EXPECT_EQ(value_of_load("0,aa\\f\\x\\f x sq,sq\\`(K(x\\x)1)"), "0");
  EXPECT_EQ(value_of_load("cc 3,bb\\`(aa K 1),cc\\y\\sq y,zz\\`(aa(a\\b\\b a)3),tt\\c\\`(K(x\\x)1)"), "3");
  EXPECT_EQ(definition_text("sq"), "((B I) ((\\ x) x))");
  EXPECT_EQ(definition_text("zz"), "3");
  EXPECT_EQ(definition_text("tt"), "((\\ c) ((B I) ((\\ x) x)))");
}

// A load inside the quote step runs before the merge: a name that it
// defines and the outer text defines too is replaced by the merge, unless
// the two differ in their parameters (terms made meanwhile may hold the
// name with the first one's arity).
TEST_F(LoadText, NestedLoads) {
  EXPECT_EQ(value_of_load("load [load [fn 2,fn\\a\\a*3]]"), "6");
  EXPECT_EQ(definition_text("fn"), "((\\ a) ((* a) 3))");
  EXPECT_EQ(value_of_load("`(load [0,gg\\1]),gg\\2"), "0");
  EXPECT_EQ(definition_text("gg"), "2");
  EXPECT_EQ(field(run("`(load [0,gp\\a\\a]),gp\\2").failure.type), "roads");
  EXPECT_EQ(definition_text("gp"), "((\\ a) a)");
  EXPECT_EQ(field(run("`(load [0,gq\\1]),gq\\K(K\\1)").failure.type), "local");
  EXPECT_EQ(definition_text("gq"), "1");  // the failed merge puts back what it replaced
  EXPECT_EQ(value_of_load("`(load [0,nn\\1]),mm\\2"), "0");
  EXPECT_EQ(definition_text("nn"), "1");
  // Loads nest as deep as memory lets: past what the main stack holds,
  // they go on on stacks of their own.
  EXPECT_EQ(value_of_load("0,down\\n\\(n=0) 0 (1 + load(cape[down ] + (n-1)))"), "0");
  EXPECT_EQ(value_of_load("down 10000"), "10000");
}

// Loading in a loop grows nothing: failures take everything back and the
// interned values of a repeated text are shared.
TEST_F(LoadText, LoadingInALoopKeepsTheTablesAndCells) {
  auto round = [&] {
    EXPECT_EQ(term_text(run("aa+`(1+2)").result), "4");
    EXPECT_EQ(field(run("0,cc\\1,prog\\2").failure.type), "roads");
    EXPECT_EQ(field(run("0,cc\\1,fn\\K(K\\1)").failure.type), "local");
    EXPECT_EQ(field(run("cc+`(1+2),cc\\q").failure.type), "alive");
  };
  EXPECT_EQ(value_of_load("0,aa\\1"), "0");
  round();
  const std::string tables_after_one = tables();
  const int64_t cells = cell_apps_alive();
  const int64_t interned = intern_count();
  for (int i = 0; i < 1000; ++i) round();
  EXPECT_EQ(tables(), tables_after_one);
  EXPECT_EQ(cell_apps_alive(), cells);
  EXPECT_EQ(intern_count(), interned);
}

TEST_F(LoadText, TheHandlers) {
  auto call = [](const char* name, value arg) {
    builtinmap_node* row = builtins_get().find(str_from_text(name));
    value app = apply1(leaf_from_cstr(name), std::move(arg));
    value out;
    row->val.fn(&out, &app);
    EXPECT_EQ(app.c, nullptr);
    return out;
  };
  EXPECT_EQ(term_text(call("load", post_of("1+2"))), "3");
  EXPECT_EQ(term_text(call("road", post_of("1+2"))), "3");
  EXPECT_EQ(term_text(call("load", post_of("q"))), "Z");
  EXPECT_EQ(term_text(call("load", real_from_double(2))), "Z");
  EXPECT_EQ(term_text(call("road", real_from_double(2))), "Z");
  value raised = call("road", post_of("q"));
  ASSERT_TRUE(!cell_is_leaf(raised));
  EXPECT_TRUE(leaf_is(value_left(raised), "]"));
  report r = report_parse(leaf_text(value_right(raised)));
  EXPECT_EQ(field(r.type), "alive");
  EXPECT_EQ(field(r.way), "q");
}

}  // namespace
