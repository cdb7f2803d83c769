// The geometry's text, as --geometry and the settings file take it.
#include <gtest/gtest.h>

#include <string>

#include "timing/picture_geometry.h"

namespace {

TEST(picture_geometry, reads_and_writes_the_three_figures) {
  const struct {
    const char* text;
    double size;
    int32_t h;
    int32_t v;
    // Differs from the input where the writer normalises: at least two decimals, and no plus sign,
    // so "1.1:-6:+1" comes back as "1.10:-6:1".
    const char* written;
  } cases[] = {
      {"1.0:0:0", 1.0, 0, 0, "1.00:0:0"},
      {"0.9:6:-2", 0.9, 6, -2, "0.90:6:-2"},
      {"1.1:-6:+1", 1.1, -6, 1, "1.10:-6:1"},
      {"0.5:0:0", 0.5, 0, 0, "0.50:0:0"},
      {"1.5:16384:-16384", 1.5, 16384, -16384, "1.50:16384:-16384"},
      // Up to four decimals, written back as many as it has.
      {"0.9875:12:0", 0.9875, 12, 0, "0.9875:12:0"},
      {"1.005:0:0", 1.005, 0, 0, "1.005:0:0"},
      {"1:2:3", 1.0, 2, 3, "1.00:2:3"},
  };
  for (const auto& c : cases) {
    picture_geometry g{};
    ASSERT_TRUE(parse_geometry(c.text, &g)) << c.text;
    // Compared without a tolerance: the parsed size has to be the very double the literal gives.
    EXPECT_EQ(g.h_size, c.size) << c.text;
    EXPECT_EQ(g.h_shift, c.h) << c.text;
    EXPECT_EQ(g.v_shift, c.v) << c.text;
    char out[64];
    const size_t n = format_geometry(g, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.written);
  }
}

TEST(picture_geometry, refuses_anything_else) {
  // The numeric cases sit just past a limit: 1.51 and 0.49 around 0.5 to 1.5, 16385 past 16384,
  // five decimals after four.
  const char* const cases[] = {
      "",          "1.0",       "1.0:0",       "1.0:0:0:0", "1.51:0:0", "0.49:0:0",
      "1.00001:0:0", "1.0:0:0 ", " 1.0:0:0",   "1.0:a:0",   "1.0::0",   "1.0:0:",
      "1.0:16385:0", "1.0:0:-16385", "-1.0:0:0", ".9:0:0",    "1.0:1e2:0", "1.0:0:0x",
  };
  for (const char* text : cases) {
    // Planted so a partial write shows: "1.0:0:" has a good first shift of 0, yet h_shift must
    // still be 7 after the refusal.
    picture_geometry g{0.7, 7, 7};
    EXPECT_FALSE(parse_geometry(text, &g)) << text;
    EXPECT_EQ(g.h_shift, 7) << text;
  }
}

}  // namespace
