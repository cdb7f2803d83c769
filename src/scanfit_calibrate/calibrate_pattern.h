#ifndef SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_PATTERN_H
#define SCANFIT_SCANFIT_CALIBRATE_CALIBRATE_PATTERN_H

#include <cstddef>
#include <cstdint>

#include "timing/fit.h"
#include "timing/picture_geometry.h"

/// The pattern's line of text: the game's size, the mode's refresh and
/// line rate, and the geometry, in the pattern font's characters
/// ("320x224 59.185606 Hz 15.625 kHz 0.90:6:0"; "i" after the lines when
/// interlaced). Returns the length, 0 when it does not fit.
size_t pattern_caption(const fit_result& f, const picture_geometry& g, char* out, size_t size);

/// Draws the pattern for the fitted mode into pixels (h_active x v_active
/// bytes), the game's grid on it, on a 4:3 screen. False when it cannot.
bool draw_mode_pattern(const fit_result& f, const picture_geometry& g, uint8_t* pixels);

#endif
