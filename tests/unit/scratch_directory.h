// A fresh directory under /tmp for the files a test makes, removed with
// everything in it when the test ends.
#pragma once
#include <gtest/gtest.h>

#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

struct scratch_directory {
  std::string dir;

  scratch_directory() {
    char tmpl[] = "/tmp/vorn_test_XXXXXX";
    if (mkdtemp(tmpl))
      dir = tmpl;
    else
      ADD_FAILURE() << "no scratch directory";
  }
  ~scratch_directory() {
    if (!dir.empty()) remove_tree(dir);
  }
  scratch_directory(const scratch_directory&) = delete;
  scratch_directory& operator=(const scratch_directory&) = delete;

  std::string path(const std::string& name) const { return dir + "/" + name; }
  // An empty file of that name.
  void touch(const std::string& name) const { close(open(path(name).c_str(), O_WRONLY | O_CREAT, 0600)); }
  // The bytes of the file of that name ("" when there is none).
  std::string read(const std::string& name) const {
    std::ifstream in(path(name), std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }

  // Test trees are a few levels deep.
  static void remove_tree(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      chmod(path.c_str(), 0700);
      if (DIR* d = opendir(path.c_str())) {
        while (dirent* e = readdir(d)) {
          std::string n = e->d_name;
          if (n != "." && n != "..") remove_tree(path + "/" + n);
        }
        closedir(d);
      }
      rmdir(path.c_str());
    } else {
      unlink(path.c_str());
    }
  }
};
