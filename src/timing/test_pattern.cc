// The calibration pattern. Everything is decided on the game's own pixel
// grid, so that each line is as wide as one of the game's pixels however
// far the mode widens them, and then each game pixel fills the block of the
// mode's pixels it covers.
#include "timing/test_pattern.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "timing/pattern_font.h"

namespace {

// The centre circle's radius, and the corner circles', as fractions of the
// picture's height; the corner circles sit this many lines in from the
// edges.
constexpr double centre_radius = 0.4;
constexpr double corner_radius = 0.125;
constexpr double corner_inset = 4.0;

struct layout {
  int32_t gw;
  int32_t gh;
  // The width of a game pixel on the screen over its height, so that
  // distances are measured in lines: a screen `aspect` wide over gh lines
  // puts gw pixels across aspect x gh lines.
  double pixel_aspect;
  // The ring's half width in lines: half a line, or half a pixel's width
  // where a pixel is wider than a line, so that no ring has gaps.
  double ring_half;
  const char* text;
  int32_t text_length;
  int32_t text_col;
  int32_t text_row;
};

// Whether the point at (x, y) lines from the centre lies on the ring of
// that radius about (cx, cy).
bool on_ring(const layout& l, double x, double y, double cx, double cy, double radius) {
  const double dx = x - cx;
  const double dy = y - cy;
  return std::fabs(std::sqrt(dx * dx + dy * dy) - radius) <= l.ring_half;
}

bool on_circles(const layout& l, int32_t c, int32_t r) {
  // The pixel's centre, in lines from the picture's centre.
  const double x = (c + 0.5 - l.gw / 2.0) * l.pixel_aspect;
  const double y = r + 0.5 - l.gh / 2.0;
  if (on_ring(l, x, y, 0.0, 0.0, centre_radius * l.gh)) {
    return true;
  }
  const double small = corner_radius * l.gh;
  const double cx = l.gw * l.pixel_aspect / 2.0 - small - corner_inset;
  const double cy = l.gh / 2.0 - small - corner_inset;
  return on_ring(l, x, y, cx, cy, small) || on_ring(l, x, y, -cx, cy, small) ||
         on_ring(l, x, y, cx, -cy, small) || on_ring(l, x, y, -cx, -cy, small);
}

// Inside the text's box, a margin of one pixel round the glyphs: lit where
// a glyph's dot is. Sets *inside.
bool text_dot(const layout& l, int32_t c, int32_t r, bool* inside) {
  const int32_t left = l.text_col - 1;
  const int32_t right = l.text_col + l.text_length * glyph_advance;
  *inside = l.text_length > 0 && c >= left && c <= right && r >= l.text_row - 1 &&
            r <= l.text_row + glyph_height;
  if (!*inside || c < l.text_col || c >= right || r < l.text_row ||
      r >= l.text_row + glyph_height) {
    return false;
  }
  const int32_t cell = (c - l.text_col) / glyph_advance;
  const int32_t dot = (c - l.text_col) % glyph_advance;
  if (dot >= glyph_width) {
    return false;
  }
  const uint8_t row = glyph_of(l.text[cell])[r - l.text_row];
  return (row >> (glyph_width - 1 - dot)) & 1;
}

bool lit(const layout& l, int32_t c, int32_t r) {
  bool in_text = false;
  const bool dot = text_dot(l, c, r, &in_text);
  if (in_text) {
    return dot;
  }
  if (c == 0 || r == 0 || c == l.gw - 1 || r == l.gh - 1) {
    return true;
  }
  if (c % pattern_grid == 0 || r % pattern_grid == 0) {
    return true;
  }
  const int32_t dc = c - l.gw / 2;
  const int32_t dr = r - l.gh / 2;
  if ((std::abs(dc) <= 1 && std::abs(dr) <= pattern_cross_arm) ||
      (std::abs(dr) <= 1 && std::abs(dc) <= pattern_cross_arm)) {
    return true;
  }
  return on_circles(l, c, r);
}

// The first of the mode's columns (or rows) that game column c covers:
// x covers c when c x size <= x x game < (c + 1) x size, so the first is
// c x size / game rounded up. Exact in 64 bits.
int32_t first_covered(int32_t c, int32_t size, int32_t game) {
  return static_cast<int32_t>((static_cast<int64_t>(c) * size + game - 1) / game);
}

}  // namespace

bool pattern_fits(const pattern_request& request) {
  return request.game_width > 0 && request.game_height > 0 && request.width >= request.game_width &&
         request.height >= request.game_height && request.aspect > 0.0 && request.text != nullptr;
}

bool draw_test_pattern(const pattern_request& request, uint8_t* pixels) {
  if (!pattern_fits(request)) {
    return false;
  }
  layout l{};
  l.gw = request.game_width;
  l.gh = request.game_height;
  l.pixel_aspect = request.aspect * request.game_height / request.game_width;
  l.ring_half = l.pixel_aspect > 1.0 ? l.pixel_aspect / 2.0 : 0.5;
  // As many characters as fit inside the border with a pixel to spare on
  // either side.
  const auto room = static_cast<size_t>(l.gw > 4 ? (l.gw - 4) / glyph_advance : 0);
  const size_t length = strnlen(request.text, room);
  l.text = request.text;
  l.text_length = static_cast<int32_t>(length);
  l.text_col = (l.gw - l.text_length * glyph_advance) / 2;
  // Between two grid rows in the lower half, clear of the centre cross.
  l.text_row = (l.gh * 3 / 4) / pattern_grid * pattern_grid + pattern_text_row_in_grid;
  if (l.text_row + glyph_height + 1 >= l.gh) {
    l.text_length = 0;
  }
  for (int32_t r = 0; r < l.gh; ++r) {
    const int32_t y0 = first_covered(r, request.height, l.gh);
    const int32_t y1 = first_covered(r + 1, request.height, l.gh);
    for (int32_t c = 0; c < l.gw; ++c) {
      const uint8_t value = lit(l, c, r) ? pattern_white : pattern_black;
      const int32_t x0 = first_covered(c, request.width, l.gw);
      const int32_t x1 = first_covered(c + 1, request.width, l.gw);
      for (int32_t y = y0; y < y1; ++y) {
        std::memset(pixels + static_cast<size_t>(y) * request.width + x0, value,
                    static_cast<size_t>(x1 - x0));
      }
    }
  }
  return true;
}
