#include "common/shown_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(shown_path, keeps_short_paths_and_shortens_long_ones_in_the_middle) {
  const std::string exact(shown_path::max_shown, 'a');
  EXPECT_EQ(shown_path(exact.c_str()).c_str(), exact);

  // 1000 bytes: the first and last 198 kept around "...", 399 in all.
  const std::string path = "/start" + std::string(988, 'x') + "end.tsv";
  const std::string shown = shown_path(path.c_str()).c_str();
  EXPECT_EQ(shown.size(), 399U);
  EXPECT_EQ(shown.substr(0, 6), "/start");
  EXPECT_EQ(shown.substr(198, 3), "...");
  EXPECT_EQ(shown.substr(shown.size() - 7), "end.tsv");
}

TEST(shown_path, never_cuts_a_character_in_two) {
  // "/" + 500 two-byte characters + "z", 1002 bytes: byte 198 and byte 804
  // are second halves, so the head ends at 197 and the tail starts at 805.
  std::string e;
  for (int i = 0; i < 98; ++i) e += "\xc3\xa9";
  std::string path = "/";
  for (int i = 0; i < 500; ++i) path += "\xc3\xa9";
  path += "z";
  EXPECT_EQ(shown_path(path.c_str()).c_str(), "/" + e + "..." + e + "z");
}

}  // namespace
