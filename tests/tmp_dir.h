/*
 * Gives each test its own directory under /tmp, deleted with its contents afterwards, and lists a
 * directory as one string that a single assertion can compare.
 */
#ifndef SCANFIT_TESTS_TMP_DIR_H
#define SCANFIT_TESTS_TMP_DIR_H

#include <dirent.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

/// A fixture with a fresh scratch directory, removed afterwards.
class tmp_dir : public testing::Test {
 protected:
  std::string dir;

  void SetUp() override {
    // mkdtemp overwrites the X's in place, so this must be a writable array.
    char name[] = "/tmp/scanfit-test.XXXXXX";
    ASSERT_NE(mkdtemp(name), nullptr);
    dir = name;
  }

  void TearDown() override {
    const std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(std::system(command.c_str()), 0);
  }

  /// The sorted names in dir + sub, hidden ones included, blank-separated.
  std::string entries(const std::string& sub = "") const {
    std::vector<std::string> names;
    // A directory that cannot be opened gives an empty string, just as an empty one does.
    if (DIR* d = opendir((dir + sub).c_str())) {
      while (dirent* e = readdir(d)) {
        const std::string n = e->d_name;
        if (n != "." && n != "..") names.push_back(n);
      }
      closedir(d);
    }
    // readdir promises no order.
    std::sort(names.begin(), names.end());
    std::string out;
    for (const std::string& n : names) out += (out.empty() ? "" : " ") + n;
    return out;
  }
};

#endif
