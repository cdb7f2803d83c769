/*
 * Works out the line rate and refresh that a timing's clock and totals give; the overload taking a
 * computed clock adds the snap divisor to those same figures.
 */
#include "timing/scan_rates.h"

#include "timing/calculate.h"

scan_rates rates_of(const display_timing& t) {
  scan_rates e{};
  const double clock = t.pixel_clock;
  if (t.h_total > 0) {
    e.line_rate_hz = clock / t.h_total;
  }
  const double pixels_per_frame = static_cast<double>(t.h_total) * t.v_total;
  if (pixels_per_frame > 0.0) {
    // The clock was halved for interlaced scanning; a field is half a frame.
    e.refresh_hz = clock / pixels_per_frame * (t.interlaced != 0 ? 2.0 : 1.0);
  }
  return e;
}

scan_rates rates_of(const display_timing& t, float computed_clock) {
  scan_rates e = rates_of(t);
  if (pixel_clock_is_snapped(computed_clock)) {
    // A clock of 6400000 Hz gives 3.
    e.snap_divisor = static_cast<int>(19200000.0f / t.pixel_clock);
  }
  return e;
}

