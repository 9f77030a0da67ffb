// Test helpers for the C library bindings: the memory an integer result
// points to, file contents, and a fresh directory for the files a test
// makes (addresses as integers and integer results: builtin_calls.h).
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/unit/builtin_calls.h"
#include "tests/unit/scratch_directory.h"

namespace ct {

using namespace bt;

template <class T = char>
T* pointer(const value& v) {
  return reinterpret_cast<T*>(static_cast<uintptr_t>(integer(v)));
}

inline bool is_z(const value& v) { return leaf_is(v, "Z"); }

inline std::string file_text(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Built-ins with a directory of their own under /tmp, removed afterwards.
class ClibTest : public BuiltinTest {
 protected:
  std::string path(const std::string& name) const { return scratch_.path(name); }
  // An open stream on a file of the directory.
  value open(const std::string& name, const char* mode) { return call("fopen", post(path(name)), post(mode)); }

  scratch_directory scratch_;
};

}  // namespace ct
