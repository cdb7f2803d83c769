// The calibration pattern, drawn and then read back from its PNG by libpng.
#include <gtest/gtest.h>
#include <png.h>

#include <string>
#include <vector>

#include "output/png_file.h"
#include "timing/test_pattern.h"
#include "tmp_dir.h"

namespace {

struct pixel_case {
  int32_t x;
  int32_t y;
  bool lit;
  const char* why;
};

// A 320x224 game on a 1920x224 mode: each game pixel is six of the mode's
// (1920 / 320) on one line. Game column c covers x = 6c to 6c + 5. A
// 4:3 screen makes a game pixel 4/3 x 224 / 320 = 0.9333 lines wide.
// The text "320x224" is 7 x 6 = 42 game pixels wide, so it starts at
// column (320 - 42) / 2 = 139, on row (224 x 3 / 4) / 16 x 16 + 4 = 164.
const pixel_case superres_cases[] = {
    {0, 100, true, "left border, game column 0"},
    {5, 100, true, "left border, its sixth mode pixel"},
    {6, 100, false, "game column 1"},
    {1914, 100, true, "right border: column 319 starts at 319 x 6 = 1914"},
    {1913, 100, false, "game column 318"},
    {600, 0, true, "top border"},
    {600, 223, true, "bottom border"},
    {96, 100, true, "grid column 16 (16 x 6 = 96)"},
    {101, 100, true, "grid column 16, its last mode pixel"},
    {102, 100, false, "column 17, clear of every circle on row 100"},
    {600, 16, true, "grid row 16"},
    {600, 17, false, "row 17 at column 100"},
    {966, 106, true, "cross: column 161 is centre + 1, row 106 is 6 above it"},
    {972, 106, false, "column 162 is past the cross's three pixels"},
    // The centre circle has a radius of 0.4 x 224 = 89.6 lines. On row
    // 113, 1.5 lines below the centre, the pixel centres of columns 255
    // and 256 lie (255.5 - 160) x 0.9333 = 89.13 and 90.07 lines across,
    // 89.15 and 90.08 from the centre, both within half a line of it;
    // column 257 lies 91.0 away. (Row 112 is a grid row.)
    {255 * 6, 113, true, "centre circle, right, column 255"},
    {256 * 6, 113, true, "centre circle, right, column 256"},
    {257 * 6, 113, false, "outside the centre circle"},
    // Down column 161 (1.4 lines right of the centre), row 201 is 89.5
    // lines below and on the circle; row 202, 90.5 below, is not.
    {966, 201, true, "centre circle, bottom"},
    {966, 202, false, "below the centre circle"},
    // '3' has a full top row: columns 139 to 143 of row 164.
    {139 * 6, 164, true, "the text's first dot"},
    {143 * 6 + 5, 164, true, "the end of the first glyph's top row"},
    {144 * 6, 165, false, "grid column 144 is cleared inside the text's box"},
    {144 * 6, 160, true, "grid column 144 above the box (rows 163 to 171)"},
};

// The same game on 640x448, two mode pixels and two lines a game pixel.
const pixel_case doubled_cases[] = {
    {0, 0, true, "top left corner"},
    {639, 447, true, "bottom right corner: game row 223 is lines 446 and 447"},
    {100, 446, true, "bottom border's first line"},
    {100, 445, false, "game row 222"},
    {32, 33, true, "grid column 16 (x 32 and 33), row 16 is lines 32 and 33"},
    {34, 100, false, "game column 17"},
};

std::vector<uint8_t> drawn(int32_t width, int32_t height, const char* text) {
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height, 7);
  const pattern_request request{width, height, 320, 224, 4.0 / 3.0, text};
  EXPECT_TRUE(draw_test_pattern(request, pixels.data()));
  return pixels;
}

class test_pattern : public tmp_dir {};

TEST_F(test_pattern, png_read_back_has_the_border_grid_cross_circles_and_text) {
  struct mode {
    int32_t width;
    int32_t height;
    const pixel_case* cases;
    size_t count;
  };
  const mode modes[] = {
      {1920, 224, superres_cases, std::size(superres_cases)},
      {640, 448, doubled_cases, std::size(doubled_cases)},
  };
  for (const mode& m : modes) {
    SCOPED_TRACE(m.width);
    const std::vector<uint8_t> pixels = drawn(m.width, m.height, "320x224");
    const std::string path = dir + "/pattern.png";
    ASSERT_EQ(write_png_file(path.c_str(), m.width, m.height, pixels.data()), 0);

    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    ASSERT_NE(png_image_begin_read_from_file(&image, path.c_str()), 0) << image.message;
    EXPECT_EQ(image.width, static_cast<png_uint_32>(m.width));
    EXPECT_EQ(image.height, static_cast<png_uint_32>(m.height));
    image.format = PNG_FORMAT_GRAY;
    std::vector<uint8_t> read(PNG_IMAGE_SIZE(image));
    ASSERT_NE(png_image_finish_read(&image, nullptr, read.data(), 0, nullptr), 0) << image.message;
    for (size_t i = 0; i < m.count; ++i) {
      const pixel_case& c = m.cases[i];
      const uint8_t value = read[static_cast<size_t>(c.y) * m.width + c.x];
      EXPECT_EQ(value, c.lit ? 255 : 0) << c.why << " at " << c.x << "," << c.y;
    }
    // Every pixel is drawn, white or black, and the file holds them all.
    size_t other = 0;
    for (uint8_t v : pixels) other += (v != 0 && v != 255);
    EXPECT_EQ(other, 0u);
    EXPECT_EQ(read, pixels);
  }
}

TEST(test_pattern_spec, refuses_what_cannot_be_drawn) {
  uint8_t pixel = 7;
  const pattern_request cases[] = {
      {320, 223, 320, 224, 4.0 / 3.0, ""},  // fewer lines than the game's
      {319, 224, 320, 224, 4.0 / 3.0, ""},  // fewer pixels a line
      {320, 224, 0, 224, 4.0 / 3.0, ""},
      {320, 224, 320, 224, 0.0, ""},
      {320, 224, 320, 224, 4.0 / 3.0, nullptr},
  };
  for (const pattern_request& request : cases) {
    EXPECT_FALSE(draw_test_pattern(request, &pixel));
  }
  EXPECT_EQ(pixel, 7);
}

TEST_F(test_pattern, unwritable_png_path_gives_errno) {
  const uint8_t pixels[4] = {0, 255, 255, 0};
  EXPECT_EQ(write_png_file((dir + "/missing/p.png").c_str(), 2, 2, pixels), ENOENT);
}

}  // namespace
