#ifndef SCANFIT_TIMING_SCAN_RATES_H
#define SCANFIT_TIMING_SCAN_RATES_H

#include "timing/display_timing.h"

/// What a timing really does on the screen.
struct scan_rates {
  double line_rate_hz;  ///< pixel clock / h_total; 0 when h_total is not positive
  double refresh_hz;    ///< frames (or fields, when interlaced) per second
  int snap_divisor;     ///< 19.2 MHz divided by this is the clock; 0 when not snapped
};

/// The line rate, refresh and snapping of a timing, from its pixel clock
/// and totals, in double precision.
scan_rates rates_of(const display_timing& timing, float computed_clock);

/// The same for a timing whose clock is taken as given, never snapped: a
/// fitted one, or one read from its seventeen values.
scan_rates rates_of(const display_timing& timing);

#endif
