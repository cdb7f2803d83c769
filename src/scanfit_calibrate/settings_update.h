#ifndef SCANFIT_SCANFIT_CALIBRATE_SETTINGS_UPDATE_H
#define SCANFIT_SCANFIT_CALIBRATE_SETTINGS_UPDATE_H

#include <cstddef>

#include "timing/picture_geometry.h"

/// A settings file's text with the geometry set: the last line that sets
/// geometry becomes "geometry = G", and so does the value of the last line
/// that sets v_shift, which would otherwise outweigh the geometry's third
/// figure; every other line, comment and line end stays as it was. With
/// no geometry line, one is added at the end (after a line end where the
/// last line lacks one). Returns the length written to out, or 0 when it
/// does not fit. Pure.
size_t settings_with_geometry(const char* text, size_t size, const picture_geometry& g,
                              char* out, size_t room);

#endif
