#include "output/temp_names.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

namespace {

TEST(temp_names, are_hidden_short_and_tied_to_their_target) {
  // FNV-1a of "a", from the 32-bit offset basis and prime: the names a
  // later run looks at for its leftovers.
  char name[temp_name_size];
  format_slot_name("a", 0, name);
  EXPECT_STREQ(name,
               ".scanfit-e40c292c-0.tmp");  // (0x811c9dc5 ^ 0x61) * 0x01000193
  format_slot_name("a", 3, name);
  EXPECT_STREQ(name, ".scanfit-e40c292c-3.tmp");
  format_random_name("a", 0x0123456789abcdefULL, name);
  EXPECT_STREQ(name, ".scanfit-e40c292c-0123456789abcdef.tmp");

  // A 255-byte target and the largest random value still fit.
  const std::string long_target(255, 'g');
  format_random_name(long_target.c_str(), ~0ULL, name);
  EXPECT_LT(std::strlen(name), sizeof name - 1);

  std::set<std::string> names;
  for (const char* target : {"retroarch_game.cfg", "game_res.sh", "game.cfg"}) {
    for (int slot = 0; slot < temp_slots; ++slot) {
      format_slot_name(target, slot, name);
      names.insert(name);
    }
  }
  EXPECT_EQ(names.size(), 3U * temp_slots);
}

}  // namespace
