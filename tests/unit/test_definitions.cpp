#include <gtest/gtest.h>

#include <set>
#include <string>

#include "core/reader/prelude.h"
#include "core/terms/definitions.h"
#include "core/terms/registry.h"
#include "term_text.h"

namespace {

std::set<std::string> keys_of(const cellmap& m) {
  std::set<std::string> keys;
  for (cellmap_node* it = m.begin(); it;) keys.insert(std::string(str_view(tree_next(it)->key)));
  return keys;
}

std::string def_text(const char* name) {
  cellmap_node* n = definitions_get().find(str_from_text(name));
  return n ? term_text(n->val) : "<missing>";
}

TEST(Prelude, TextIs573BytesIn52Pieces) {
  EXPECT_EQ(prelude_length(), 573);
  EXPECT_EQ(prelude_text()[0], ',');
  int commas = 0;
  for (int64_t i = 0; i < prelude_length(); ++i) commas += prelude_text()[i] == ',';
  EXPECT_EQ(commas, 52 + 3);  // "[,]" and the call lists of G and U hold one each
}

// The 52 prelude names and the 256 built-ins' names.
std::set<std::string> prelude_and_builtin_names() {
  std::set<std::string> want;
  for (char c = 'A'; c <= 'Z'; ++c) want.insert(std::string(1, c));
  for (const char* k : {"\\", "{", "`", "!", "&", "|", "+", "-", "*", "/", "%", "^", "<", ">", "=", "#", "$", "~",
                        ".", "@", ":", "?", ";", "'", "\"", ","})
    want.insert(k);
  for (builtinmap_node* it = builtins_get().begin(); it;) want.insert(std::string(str_view(tree_next(it)->key)));
  return want;
}

TEST(Prelude, LoadsItsFiftyTwoDefinitionsAndThePlaceholders) {
  program_load_prelude();
  std::set<std::string> want = prelude_and_builtin_names();
  EXPECT_EQ(want.size(), 52u + 256u);
  EXPECT_EQ(keys_of(definitions_get()), want);
  EXPECT_EQ(def_text("rand"), "Z");
  EXPECT_EQ(def_text("plus"), "((\\ a) ((\\ b) Z))");
  EXPECT_EQ(def_text("+"), "plus");
  EXPECT_EQ(def_text("^"), "powa");
  EXPECT_EQ(def_text("."), "T");
  EXPECT_EQ(def_text("@"), "T");
  EXPECT_EQ(def_text(","), "I");
  EXPECT_EQ(def_text("\\"), "((\\ a) ((\\ b) ((\\ c) Z)))");
  EXPECT_EQ(def_text("{"), "((\\ a) ((\\ b) ((\\ c) Z)))");
  EXPECT_EQ(def_text("`"), "((\\ a) Z)");
  EXPECT_EQ(def_text("K"), "((\\ a) ((\\ b) a))");
  EXPECT_EQ(def_text("H"), "((\\ a) I)");
  EXPECT_EQ(def_text("Z"), "((\\ a) Z)");
  EXPECT_EQ(def_text("!"), "((\\ p) ((p H) K))");
  EXPECT_EQ(def_text("B"), "((\\ a) ((\\ b) ((\\ c) (a (b c)))))");
  EXPECT_EQ(builtins_get().root != nullptr, true);
  EXPECT_EQ(marked_names_get().root, nullptr);
}

TEST(Prelude, SnapshotSharesTheCells) {
  program_load_prelude();
  cellmap_node* d = definitions_get().find(str_from_text("K"));
  cellmap_node* s = prelude_snapshot_get().find(str_from_text("K"));
  ASSERT_TRUE(d && s);
  EXPECT_EQ(d->val.c, s->val.c);
  EXPECT_EQ(keys_of(definitions_get()), keys_of(prelude_snapshot_get()));
}

TEST(Prelude, LoadingTwiceStartsOver) {
  program_load_prelude();
  definitions_get().at(str_from_text("extra")) = leaf_from_cstr("1");
  marked_names_get().insert(str_from_text("extra"));
  program_load_prelude();
  EXPECT_EQ(keys_of(definitions_get()), prelude_and_builtin_names());
  EXPECT_EQ(marked_names_get().root, nullptr);
}

TEST(Prelude, ResetEmptiesEveryTable) {
  program_load_prelude();
  uint64_t gen = definitions_generation();
  program_state_reset();
  EXPECT_EQ(definitions_get().root, nullptr);
  EXPECT_EQ(marked_names_get().root, nullptr);
  EXPECT_EQ(prelude_snapshot_get().root, nullptr);
  EXPECT_NE(definitions_generation(), gen);
  // The registry fills itself again on the next use.
  EXPECT_NE(builtins_get().find(str_from_text("plus")), nullptr);
}

TEST(Registry, HoldsAll256NamesOnceWithTheirArities) {
  builtinmap& reg = builtins_get();
  int n = 0;
  std::set<std::string> names;
  int by_arity[8] = {0};
  for (builtinmap_node* it = reg.begin(); it;) {
    builtinmap_node* node = tree_next(it);
    ++n;
    names.insert(std::string(str_view(node->key)));
    ASSERT_LE(node->val.arity, 7);
    ++by_arity[node->val.arity];
    EXPECT_NE(node->val.fn, nullptr);
  }
  EXPECT_EQ(n, 256);
  EXPECT_EQ(names.size(), 256u);
  const int want[8] = {31, 101, 72, 41, 7, 1, 2, 1};
  for (int a = 0; a < 8; ++a) EXPECT_EQ(by_arity[a], want[a]) << "arity " << a;
  auto arity = [&](const char* name) { return reg.find(str_from_text(name))->val.arity; };
  EXPECT_EQ(arity("getnameinfo"), 7);
  EXPECT_EQ(arity("recvfrom"), 6);
  EXPECT_EQ(arity("setsockopt"), 5);
  EXPECT_EQ(arity("load"), 1);
  for (const char* missing : {"", "K", "+", "Plus"}) EXPECT_EQ(reg.find(str_from_text(missing)), nullptr);
  auto fn = [&](const char* name) { return reg.find(str_from_text(name))->val.fn; };
  EXPECT_EQ(fn("atoi"), fn("atol"));
  EXPECT_EQ(fn("memcpy"), fn("memmove"));
  EXPECT_EQ(fn("ai_passive"), fn("sock_stream"));
}

}  // namespace
