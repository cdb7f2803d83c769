#ifndef SCANFIT_TIMING_TEST_PATTERN_H
#define SCANFIT_TIMING_TEST_PATTERN_H

#include <cstdint>

/// What the test pattern is drawn for: a mode's active picture and the
/// game's pixels on it.
struct pattern_request {
  int32_t width;   ///< the mode's active pixels a line
  int32_t height;  ///< its active lines a frame (both fields when interlaced)
  int32_t game_width;   ///< the game's pixels a line, at most width
  int32_t game_height;  ///< its lines, at most height
  double aspect;  ///< the screen's width over its height: 4/3 for most tubes
  const char* text;  ///< the line of text, in the characters of pattern_font.h
};

/// The pattern's parts, in game pixels. Grid lines fall on every column
/// and row that is a whole multiple of this.
constexpr int32_t pattern_grid = 16;
/// The centre cross's arms reach this far from the centre, and it is
/// three game pixels thick.
constexpr int32_t pattern_cross_arm = 8;
/// The text's first row and its box's margin.
constexpr int32_t pattern_text_row_in_grid = 4;

/// A lit pixel and a dark one.
constexpr uint8_t pattern_white = 255;
constexpr uint8_t pattern_black = 0;

/// True when the pattern can be drawn for request: positive sizes, the game's
/// no larger than the mode's, a positive aspect.
bool pattern_fits(const pattern_request& request);

/// Draws the pattern into pixels, width x height bytes a line after the
/// other, each pattern_white or pattern_black. It is drawn on the game's
/// grid and each game pixel covers the mode's pixels that fall in it
/// (game column c covers the mode's columns x with x x game_width /
/// width = c, rounded down; the same for rows): a white border on the
/// first and last game columns and rows, a grid line on every 16th game
/// column and row, a cross three game pixels thick at the centre, a
/// circle about the centre and one in each corner that are round on a
/// screen of that aspect, and the text centred in a black box in the
/// lower half. Pure; false, drawing nothing, when !pattern_fits(request).
bool draw_test_pattern(const pattern_request& request, uint8_t* pixels);

#endif
