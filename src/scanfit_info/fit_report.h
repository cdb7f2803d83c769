#ifndef SCANFIT_SCANFIT_INFO_FIT_REPORT_H
#define SCANFIT_SCANFIT_INFO_FIT_REPORT_H

#include <cstddef>

#include "timing/fit.h"

/// The report of a fitted timing: the record as a table, scan type, pixel
/// clock, line rate, the refresh against the target and how the target
/// came from the game's refresh, the monitor, the clock model, why the
/// width became 1920 when it did, and the firmware command line; a warning
/// when the refresh is farther from the target than the tolerance.
/// Returns the length, or 0 if it would not fit.
size_t format_fit_report(const fit_result& fit, const fit_request& request,
                         const monitor_spec& monitor, const char* command, char* out,
                         size_t size);

#endif
