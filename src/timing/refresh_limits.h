#ifndef SCANFIT_TIMING_REFRESH_LIMITS_H
#define SCANFIT_TIMING_REFRESH_LIMITS_H

#include <cmath>

/// The refreshes a game may ask for. Below one frame a second no picture
/// holds on a tube, and no game runs faster than this; both bounds keep
/// every count derived from a refresh (lines, multiples, clocks) a small
/// whole number.
constexpr double min_refresh_hz = 1.0;
constexpr double max_refresh_hz = 1000.0;

/// True for a finite refresh within the bounds above.
inline bool refresh_in_bounds(double hz) {
  return std::isfinite(hz) && hz >= min_refresh_hz && hz <= max_refresh_hz;
}

#endif
