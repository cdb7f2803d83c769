#ifndef SCANFIT_TIMING_MONITOR_CHECK_H
#define SCANFIT_TIMING_MONITOR_CHECK_H

#include <cstddef>

#include "timing/display_timing.h"
#include "timing/monitor_range.h"
#include "timing/scan_rates.h"

/// What one range makes of a timing.
struct range_check {
  /// Values out of the range ("line rate 14.815 kHz is below 15.625 kHz",
  /// or more active lines than it takes), porches or syncs below one and a
  /// vertical total below the active lines, which no monitor can show.
  int faults;
  /// Fewer active lines than the range is meant for: a smaller picture,
  /// which harms no tube. 0 or 1.
  int warnings;
  char faults_text[512];  ///< joined by "; ", cut short if it does not fit
  char warnings_text[128];
};

/// Checks the timing against one range. The rates compared are the
/// unrounded ones, printed with enough digits that value and bound never
/// read the same.
void check_range(const monitor_range& m, const display_timing& t, const scan_rates& e,
                 range_check* out);

/// What a monitor makes of a timing: inside when it is inside any one
/// range. The range named is the first it lies in without a warning, else
/// the first it lies in; when it lies in none, the nearest: the one with
/// the fewest faults, the first of equals.
struct monitor_check {
  bool in_range;
  int range;  ///< 0-based
  range_check check;
};
monitor_check check_monitor(const monitor_spec& tube, const display_timing& t,
                            const scan_rates& e);

/// The check as a game table has it: "ok", "ok; warning: WARNING", or
/// "out: FAULTS" ("out: nearest range N: FAULTS" on a monitor with several
/// ranges). Returns the length (0 if it does not fit).
size_t format_monitor_check(const monitor_spec& tube, const monitor_check& c, char* out,
                            size_t size);

/// Says whether the timing fits the monitor: "in range for NAME (L kHz, R
/// Hz)", followed by "; warning: WARNING" when it has one, or "out of range
/// for NAME: FAULTS"; with several ranges, "NAME range N" and "NAME
/// (nearest: range N)". Returns the length (0 if the text does not fit)
/// and sets *in_range.
size_t format_monitor_verdict(const monitor_spec& tube, const display_timing& t,
                              const scan_rates& e, bool* in_range, char* out, size_t size);

#endif
