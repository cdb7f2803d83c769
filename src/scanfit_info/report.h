#ifndef SCANFIT_SCANFIT_INFO_REPORT_H
#define SCANFIT_SCANFIT_INFO_REPORT_H

#include <cstddef>

#include "timing/crt_timing.h"

/// What a timing really does on the screen, as the report shows it.
struct timing_effect {
  double line_rate_hz;  ///< pixel clock / h_total; 0 when h_total is not positive
  double refresh_hz;    ///< frames (or fields, when interlaced) per second
  int snap_divisor;     ///< 19.2 MHz divided by this is the clock; 0 when not snapped
};

/// The line rate, refresh and snapping of a timing, from its pixel clock
/// and totals, in double precision.
timing_effect effect_of(const CrtTiming& timing, float computed_clock);

/// The whole report for a timing: the record as a table, scan type, pixel
/// clock, line rate, refresh against the requested rate, the firmware
/// command line and a warning for each value no display can show.
/// Returns the length, or 0 if it would not fit.
size_t format_info_report(const CrtTiming& timing, float computed_clock, const char* command,
                          char* out, size_t size);

#endif
