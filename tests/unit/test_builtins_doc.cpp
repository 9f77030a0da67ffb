// docs/builtins.md holds one entry per built-in, a heading written
//   ### `name` (arity N)
// (the skeleton that tools/builtins_skeleton prints).  Every built-in of
// the registry must have exactly one entry with its own arity, and the
// document must name no built-in that the registry lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "builtins/families.h"

namespace {

std::map<std::string, int> documented(std::vector<std::string>* repeated) {
  std::ifstream in(VORN_SOURCE_DIR "/docs/builtins.md");
  EXPECT_TRUE(in) << "docs/builtins.md is missing";
  std::map<std::string, int> entries;
  const std::regex heading("^### `([a-z_]+)` \\(arity ([0-9]+)\\)$");
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (!std::regex_match(line, m, heading)) continue;
    if (!entries.emplace(m[1].str(), std::stoi(m[2].str())).second) repeated->push_back(m[1].str());
  }
  return entries;
}

TEST(BuiltinsDoc, EveryBuiltinHasOneEntryWithItsArity) {
  std::vector<std::string> repeated;
  std::map<std::string, int> doc = documented(&repeated);
  EXPECT_TRUE(repeated.empty()) << "entered twice: " << ::testing::PrintToString(repeated);
  int rows = 0;
  for (builtinmap_node* it = builtins_get().begin(); it;) {
    builtinmap_node* n = tree_next(it);
    std::string name(str_view(n->key));
    ++rows;
    auto at = doc.find(name);
    if (at == doc.end()) {
      ADD_FAILURE() << "docs/builtins.md has no entry for " << name;
      continue;
    }
    EXPECT_EQ(at->second, n->val.arity) << "arity of " << name << " in docs/builtins.md";
    doc.erase(at);
  }
  EXPECT_EQ(rows, 256);
  for (const auto& [name, arity] : doc) ADD_FAILURE() << "docs/builtins.md enters " << name << ", no built-in";
}

}  // namespace
