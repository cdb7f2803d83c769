// scanfit-calibrate's pure parts: the keys, the steps they make, and the
// settings file edited to hold the geometry.
#include <gtest/gtest.h>

#include <string>

#include "scanfit_calibrate/calibrate_keys.h"
#include "scanfit_calibrate/calibrate_pattern.h"
#include "scanfit_calibrate/settings_update.h"
#include "timing/pattern_font.h"

namespace {

TEST(calibrate_keys, bytes_make_keys) {
  const struct {
    const char* bytes;
    calibrate_key key;
    size_t used;
  } cases[] = {
      {"\x1b[A", calibrate_key::up, 3},      {"\x1b[B", calibrate_key::down, 3},
      {"\x1b[C", calibrate_key::right, 3},   {"\x1b[D", calibrate_key::left, 3},
      {"\x1bOD", calibrate_key::left, 3},    {"\x1b", calibrate_key::quit, 1},
      {"\x1b[Z", calibrate_key::quit, 1},    {"[", calibrate_key::narrower, 1},
      {"-", calibrate_key::narrower, 1},     {"]", calibrate_key::wider, 1},
      {"+", calibrate_key::wider, 1},        {"=", calibrate_key::wider, 1},
      {"\r", calibrate_key::save, 1},        {"\n", calibrate_key::save, 1},
      {"q", calibrate_key::quit, 1},         {"x", calibrate_key::none, 1},
      {"\x1b[C\x1b[C", calibrate_key::right, 3},
  };
  for (const auto& c : cases) {
    size_t used = 0;
    EXPECT_EQ(read_key(c.bytes, std::string(c.bytes).size(), &used), c.key) << c.bytes;
    EXPECT_EQ(used, c.used) << c.bytes;
  }
}

TEST(calibrate_keys, steps_move_by_a_game_pixel_and_a_hundredth) {
  const picture_geometry start{1.0, 0, 0};
  // 1920 / 320 = 6 mode pixels a game pixel.
  const int32_t pixel = game_pixel_width(1920, 320, false);
  EXPECT_EQ(pixel, 6);
  EXPECT_EQ(game_pixel_width(1920, 256, false), 7);  // 7.5 whole: 7
  EXPECT_EQ(game_pixel_width(1920, 256, true), 8);   // and even
  EXPECT_EQ(game_pixel_width(320, 320, false), 1);
  EXPECT_EQ(stepped_geometry(start, calibrate_key::right, pixel).h_shift, 6);
  EXPECT_EQ(stepped_geometry(start, calibrate_key::left, pixel).h_shift, -6);
  EXPECT_EQ(stepped_geometry(start, calibrate_key::down, pixel).v_shift, 1);
  EXPECT_EQ(stepped_geometry(start, calibrate_key::up, pixel).v_shift, -1);
  // Ten steps down from 1.0 are 0.9 exactly, and the size stops at 0.5.
  picture_geometry g = start;
  for (int i = 0; i < 10; ++i) g = stepped_geometry(g, calibrate_key::narrower, pixel);
  EXPECT_EQ(g.h_size, 0.9);
  for (int i = 0; i < 60; ++i) g = stepped_geometry(g, calibrate_key::narrower, pixel);
  EXPECT_EQ(g.h_size, 0.5);
  g = picture_geometry{1.49, 0, 0};
  g = stepped_geometry(stepped_geometry(g, calibrate_key::wider, pixel), calibrate_key::wider, pixel);
  EXPECT_EQ(g.h_size, 1.5);
}

TEST(settings_update, keeps_every_other_line) {
  const picture_geometry g{0.95, -6, 2};
  const struct {
    const char* before;
    const char* after;
  } cases[] = {
      {"", "geometry = 0.95:-6:2\n"},
      {"monitor = arcade_15\n", "monitor = arcade_15\ngeometry = 0.95:-6:2\n"},
      // No line end at the end: one is added before the new line.
      {"monitor = arcade_15", "monitor = arcade_15\ngeometry = 0.95:-6:2\n"},
      // The last setting line changes; a comment about it stays as it is.
      {"# geometry = 1.0:0:0\ngeometry = 1.1:0:0\r\nfit = yes\ngeometry=1.2:0:0  # old\n",
       "# geometry = 1.0:0:0\ngeometry = 1.1:0:0\r\nfit = yes\ngeometry = 0.95:-6:2\n"},
      // A v_shift setting would outweigh the geometry's: it takes the new
      // figure.
      {"v_shift = 5\r\nmonitor = pal\n", "v_shift = 2\r\nmonitor = pal\ngeometry = 0.95:-6:2\n"},
      {"  geometry\t= 1.0:0:0\n#x\n", "geometry = 0.95:-6:2\n#x\n"},
  };
  for (const auto& c : cases) {
    char out[512];
    const std::string before = c.before;
    const size_t n = settings_with_geometry(before.data(), before.size(), g, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.after) << c.before;
  }
  char small[8];
  EXPECT_EQ(settings_with_geometry("", 0, g, small, sizeof small), 0u);
}

TEST(calibrate_pattern, caption_says_the_mode_and_geometry_in_the_font) {
  fit_result f{};
  f.game_width = 320;
  f.game_height = 224;
  f.timing.frame_rate = 15625.0 / 264;  // 59.1856061 Hz
  f.line_rate_hz = 15625.0;
  const struct {
    int32_t interlaced;
    picture_geometry g;
    const char* text;
  } cases[] = {
      {0, {0.9, 6, 0}, "320x224 59.185606 Hz 15.625 kHz 0.90:6:0"},
      {1, {1.0, -12, -1}, "320x224i 59.185606 Hz 15.625 kHz 1.00:-12:-1"},
  };
  for (const auto& c : cases) {
    f.timing.interlaced = c.interlaced;
    char out[96];
    const size_t n = pattern_caption(f, c.g, out, sizeof out);
    EXPECT_EQ(std::string(out, n), c.text);
    // Every character has a glyph of its own, none the box of an unknown.
    for (size_t i = 0; i < n; ++i) {
      EXPECT_NE(glyph_of(out[i]), glyph_of('\x01')) << out[i];
    }
  }
}

}  // namespace
