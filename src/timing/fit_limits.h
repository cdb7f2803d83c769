#ifndef SCANFIT_TIMING_FIT_LIMITS_H
#define SCANFIT_TIMING_FIT_LIMITS_H

#include <cmath>
#include <cstdint>

// The sizes and counts that bound every fit, whatever the monitor's
// figures: no total leaves int32, no clock leaves the exact doubles, and
// no search looks at more totals than these.

/// Largest active size fitted: far beyond any tube.
constexpr int32_t max_active = 16384;

/// Largest totals: room for the blanking of the slowest rates.
constexpr int32_t max_v_total = 2 * max_active;
constexpr int32_t max_h_total = 8 * max_active + 64;

/// Highest pixel clock, in Hz: no output makes a terahertz.
constexpr double max_clock_hz = 1e12;

/// Vertical totals tried at the target itself, per scan and width.
constexpr int max_exact_totals = 512;

/// Vertical totals looked at for the nearest refresh: 31.5 kHz down to
/// 49.5 Hz needs 637.
constexpr int max_lines_searched = 2048;

/// Horizontal totals tried on either side of the nominal one for one
/// vertical total, with 10 kHz clock steps.
constexpr int max_h_reach = 1024;

/// Timings built and checked in one whole fit, over every range, scan,
/// scale and width: the bound on how long a fit can take.
constexpr int64_t max_fit_steps = int64_t{1} << 20;

/// x rounded to the nearest whole number, when that is a plain int32 a
/// total can be made of; false for NaN, infinities and anything larger.
inline bool whole_in_range(double x, int32_t* out) {
  if (!(std::fabs(x) < 1073741824.0)) {
    return false;
  }
  *out = static_cast<int32_t>(std::lround(x));
  return true;
}

#endif
