#ifndef SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_KEYS_H
#define SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_KEYS_H

#include <cstddef>
#include <cstdint>

#include "timing/picture_geometry.h"

/// What a key asks for.
enum class calibrate_key {
  none,  ///< nothing this program knows
  left,
  right,
  up,
  down,
  narrower,
  wider,
  save,  ///< Enter
  quit,  ///< Escape or q
};

/// The key that the bytes one read gave start with, and how many bytes it
/// took (at least one when size is not 0): the arrows as a terminal sends
/// them (ESC [ A to D, or ESC O A to D), "[" and "-" narrower, "]", "+"
/// and "=" wider, Enter (CR or LF) to save, Escape alone, q or Q to quit.
/// An Escape followed by anything but an arrow's bytes is Escape.
calibrate_key read_key(const char* bytes, size_t size, size_t* used);

/// How much one key press changes the size.
constexpr double size_step = 0.01;

/// The geometry after the key: the arrows move the picture by one game
/// pixel (pixel_width of the mode's pixels) or one line, the size keys
/// change the size by size_step within its bounds. The size is kept in
/// hundredths, so that steps add up exactly. Pure.
picture_geometry stepped_geometry(const picture_geometry& g, calibrate_key key,
                                  int32_t pixel_width);

/// The width of one game pixel in the mode's pixels, at least 1 and, when
/// every horizontal value must be even, even.
int32_t game_pixel_width(int32_t h_active, int32_t game_width, bool even);

#endif
