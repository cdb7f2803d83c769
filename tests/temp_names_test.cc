#include "output/temp_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

TEST(temp_names, are_short_and_read_back_for_their_own_target_only) {
  const std::string long_target(255, 'g');
  char name[temp_name_size];
  format_temp_name(long_target.c_str(), 2147483647, 99, name);
  EXPECT_LT(std::strlen(name), sizeof name - 1);
  EXPECT_EQ(name[0], '.');  // hidden, like any temporary

  pid_t pid = 0;
  EXPECT_TRUE(parse_temp_name(name, long_target.c_str(), &pid));
  EXPECT_EQ(pid, 2147483647);
  EXPECT_FALSE(parse_temp_name(name, "game_res.sh", &pid));

  format_temp_name("game_res.sh", 42, 0, name);
  EXPECT_TRUE(parse_temp_name(name, "game_res.sh", &pid));
  EXPECT_EQ(pid, 42);
}

TEST(temp_names, other_names_are_not_temporaries) {
  char name[temp_name_size];
  format_temp_name("game.cfg", 42, 0, name);
  const std::string good = name;
  pid_t pid = 0;
  for (const std::string& other :
       {std::string("game.cfg"), good + "x", good.substr(0, good.size() - 4),
        good.substr(0, 18) + ".tmp", std::string(".scanfit-.42.0.tmp")}) {
    EXPECT_FALSE(parse_temp_name(other.c_str(), "game.cfg", &pid)) << other;
  }
}

}  // namespace
