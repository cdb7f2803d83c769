#ifndef SCANFIT_TIMING_PATTERN_FONT_H
#define SCANFIT_TIMING_PATTERN_FONT_H

#include <cstdint>

/// The test pattern's font: each glyph 5 dots wide and 7 high, drawn in a
/// cell of 6 by 7 with the sixth column blank.
constexpr int glyph_width = 5;
constexpr int glyph_height = 7;
constexpr int glyph_advance = 6;

/// The rows of the glyph for c, top first, the leftmost dot in bit 4. It
/// has the digits, the space, ". : - + / x", the letters of "Hz kHz" and
/// "i" and "p" for the scan; any other character is a filled box, so that
/// nothing is left out unseen.
const uint8_t* glyph_of(char c);

#endif
