#ifndef SCANFIT_TIMING_PICTURE_GEOMETRY_H
#define SCANFIT_TIMING_PICTURE_GEOMETRY_H

#include <cstddef>
#include <cstdint>

/// Where a tube shows the picture, set once for the monitor: its width as
/// a share of the fitted one, and how far it moves right (in the mode's
/// pixels) and down (in lines a field). 1.0:0:0 is the fit as it is.
struct picture_geometry {
  double h_size;
  int32_t h_shift;
  int32_t v_shift;
};

/// The geometry that changes nothing.
constexpr picture_geometry unit_geometry{1.0, 0, 0};

/// Reads "H_SIZE:H_SHIFT:V_SHIFT": a decimal size of 0.5 to 1.5 with at
/// most four decimals, and two whole numbers (a sign allowed) of -16384 to
/// 16384; nothing else, no blanks. False, leaving out alone, otherwise.
bool parse_geometry(const char* text, picture_geometry* out);

/// The geometry as parse_geometry reads it, the size with two decimals or
/// more where it has them ("0.95:-6:2", "1.00:0:0"). Returns the length,
/// or 0 when it does not fit.
size_t format_geometry(const picture_geometry& g, char* out, size_t size);

#endif
