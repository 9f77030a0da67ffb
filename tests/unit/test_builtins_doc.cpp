// docs/builtins.md holds one entry per built-in, a heading written
//   ### `name` (arity N)
// (the skeleton that tools/builtins_skeleton prints), then a blank line and
// the entry's usage line, which begins with the built-in's own name in
// backquotes, alone or followed by its arguments:
//   `name a b`: ...
// Every built-in of the registry must have exactly one entry with its own
// arity, and the document must name no built-in that the registry lacks.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>

#include "builtins/families.h"

namespace {

struct entry {
  int arity;
  std::string usage;  // the first line of text after the heading
};

std::map<std::string, entry> documented(std::vector<std::string>* repeated) {
  std::ifstream in(VORN_SOURCE_DIR "/docs/builtins.md");
  EXPECT_TRUE(in) << "docs/builtins.md is missing";
  std::map<std::string, entry> entries;
  const std::regex heading("^### `([a-z_]+)` \\(arity ([0-9]+)\\)$");
  std::string awaiting_usage;  // the entry whose usage line comes next
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, heading)) {
      awaiting_usage = m[1].str();
      if (!entries.emplace(awaiting_usage, entry{std::stoi(m[2].str()), ""}).second) repeated->push_back(awaiting_usage);
      continue;
    }
    if (line.empty() || awaiting_usage.empty()) continue;
    if (entries[awaiting_usage].usage.empty()) entries[awaiting_usage].usage = line;
    awaiting_usage.clear();
  }
  return entries;
}

// Whether a usage line shows the built-in `name` itself: "`name`" or
// "`name " and its arguments.
bool usage_names(const std::string& usage, const std::string& name) {
  std::string head = "`" + name;
  return usage.compare(0, head.size(), head) == 0 && usage.size() > head.size() &&
         (usage[head.size()] == '`' || usage[head.size()] == ' ');
}

// The check itself must tell a shared usage line from an entry's own.
TEST(BuiltinsDoc, UsageLineTestTellsNames) {
  const struct {
    const char* usage;
    const char* name;
    bool names;
  } cases[] = {
      {"`getc stream` (`fgetc` is the same): ...", "getc", true},
      {"`fgetc stream` (`getc` is the same): ...", "getc", false},
      {"`errno`: **Result:** ...", "errno", true},
      {"`errno_x`: ...", "errno", false},
      {"`isX c`: ...", "isalpha", false},
      {"`refh p` (1 byte; ...): ...", "ref", false},
      {"The error number ...", "eintr", false},
  };
  for (const auto& c : cases) EXPECT_EQ(usage_names(c.usage, c.name), c.names) << c.usage << " for " << c.name;
}

TEST(BuiltinsDoc, EveryBuiltinHasOneEntryWithItsArityAndItsOwnUsage) {
  std::vector<std::string> repeated;
  std::map<std::string, entry> doc = documented(&repeated);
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
    EXPECT_EQ(at->second.arity, n->val.arity) << "arity of " << name << " in docs/builtins.md";
    EXPECT_TRUE(usage_names(at->second.usage, name))
        << "the usage line of " << name << " in docs/builtins.md shows another name: " << at->second.usage;
    doc.erase(at);
  }
  EXPECT_EQ(rows, 256);
  for (const auto& [name, what] : doc) ADD_FAILURE() << "docs/builtins.md enters " << name << ", no built-in";
}

}  // namespace
