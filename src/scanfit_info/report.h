#ifndef SCANFIT_SCANFIT_INFO_REPORT_H
#define SCANFIT_SCANFIT_INFO_REPORT_H

#include <cstddef>

#include "common/bounded_text.h"
#include "timing/display_timing.h"
#include "timing/scan_rates.h"

/// The whole report for a timing: the record as a table, scan type, pixel
/// clock (computed_clock is the clock before snapping, shown only when
/// effect says it was snapped), line rate, refresh against the requested
/// rate, the firmware command line, the monitor verdict when one is given
/// (nullptr for none) and a warning for each value no display can show.
/// Returns the length, or 0 if it would not fit.
size_t format_timing_report(const display_timing& timing, const scan_rates& effect,
                            double computed_clock, const char* command, const char* monitor,
                            char* out, size_t size);

/// The record as a table: a heading line, then the horizontal and the
/// vertical values.
void add_timing_table(bounded_text* b, const display_timing& t);

#endif
