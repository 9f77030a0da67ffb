// The programs of the documentation run as they say.  In README.md and
// docs/*.md a snippet is a fenced block marked `vorn`, followed (blank
// lines apart) by any of the fenced blocks marked `args` (one argument a
// line), `stdin`, `stdout` and `stderr`, and then by the line
//   Exit status: N
// A block that is not there means: no arguments, no input, no output on
// that stream.  Standard error is compared with its colour sequences
// removed, as the documents show banners.  Every snippet runs in a fresh
// directory of its own, with compiled code and on the term machine alone.
#include <gtest/gtest.h>

#include <regex>

#include "tests/e2e/vorn_process.h"

namespace {

using namespace e2e;

struct snippet {
  std::string where;  // file:line of the `vorn` block
  std::string program, in, out, err;
  std::vector<std::string> args;
  int status = -1;
  std::string problem;  // why the markup could not be read
};

// gtest names a failing case by its place in the documents.
void PrintTo(const snippet& s, std::ostream* os) { *os << s.where; }

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The body of the fenced block whose opening line is lines[i]; i ends on
// the closing line.
std::string fenced_body(const std::vector<std::string>& lines, size_t& i) {
  std::string body;
  for (++i; i < lines.size() && lines[i] != "```"; ++i) body += lines[i] + "\n";
  return body;
}

std::vector<snippet> snippets_of(const std::string& name) {
  std::vector<snippet> found;
  std::vector<std::string> lines = lines_of(read_file(std::string(VORN_SOURCE_DIR) + "/" + name));
  const std::regex status_line("^Exit status: ([0-9]+)\\.?$");
  for (size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != "```vorn") continue;
    snippet s;
    s.where = name + ":" + std::to_string(i + 1);
    s.program = fenced_body(lines, i);
    for (++i; i < lines.size(); ++i) {
      const std::string& l = lines[i];
      std::smatch m;
      if (l.empty()) continue;
      if (std::regex_match(l, m, status_line)) {
        s.status = std::stoi(m[1].str());
        break;
      }
      if (l == "```args") {
        s.args = lines_of(fenced_body(lines, i));
      } else if (l == "```stdin") {
        s.in = fenced_body(lines, i);
      } else if (l == "```stdout") {
        s.out = fenced_body(lines, i);
      } else if (l == "```stderr") {
        s.err = fenced_body(lines, i);
      } else {
        s.problem = "line " + std::to_string(i + 1) + " comes before the snippet's \"Exit status: N\" line";
        break;
      }
    }
    if (s.status < 0 && s.problem.empty()) s.problem = "no \"Exit status: N\" line";
    found.push_back(s);
  }
  return found;
}

std::vector<snippet> all_snippets() {
  std::vector<snippet> all;
  for (const char* doc : {"README.md", "docs/language.md", "docs/builtins.md"})
    for (snippet& s : snippets_of(doc)) all.push_back(s);
  return all;
}

std::string without_colours(const std::string& text) {
  static const std::regex colour("\x1b\\[[0-9;]*m");
  return std::regex_replace(text, colour, "");
}

class Snippet : public ::testing::TestWithParam<snippet> {};

TEST_P(Snippet, RunsAsTheDocumentSays) {
  const snippet& s = GetParam();
  ASSERT_TRUE(s.problem.empty()) << s.where << ": " << s.problem;
  SCOPED_TRACE(s.where);
  run_options o;
  o.input = s.in;
  o.safety_seconds = 300;
  on_both_machines(o, [&](run_options m) {
    scratch_dir dir;  // each run starts from an empty directory
    std::vector<std::string> args{dir.write("snippet.vorn", s.program)};
    args.insert(args.end(), s.args.begin(), s.args.end());
    m.directory = dir.path();
    run_result r = run_vorn(args, m);
    EXPECT_EQ(r.status, s.status);
    EXPECT_EQ(r.out, s.out);
    EXPECT_EQ(without_colours(r.err), s.err);
  });
}

TEST(Docs, HoldSnippets) { EXPECT_GT(all_snippets().size(), 20u); }

INSTANTIATE_TEST_SUITE_P(Docs, Snippet, ::testing::ValuesIn(all_snippets()),
                         [](const ::testing::TestParamInfo<snippet>& info) {
                           std::string n = info.param.where;
                           for (char& ch : n)
                             if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return n;
                         });

}  // namespace
