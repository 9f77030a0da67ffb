// Test helpers for the C library bindings: addresses as integers, integer
// results, and a fresh directory for the files a test makes.
#pragma once
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "core/numbers/hint.h"
#include "core/terms/kinds.h"
#include "tests/unit/builtin_calls.h"
#include "tests/unit/scratch_directory.h"

namespace ct {

using namespace bt;

inline value addr(const void* p) { return hint_from_u64(reinterpret_cast<uintptr_t>(p)); }

// The integer a built-in answered (a failed expectation for any other value).
inline int64_t integer(const value& v) {
  EXPECT_EQ(value_kind(v.c), kind::hint) << show(v);
  return value_kind(v.c) == kind::hint ? hint_to_i64(v) : INT64_MIN;
}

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
