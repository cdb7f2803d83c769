#ifndef SCANFIT_TIMING_RETROARCH_H
#define SCANFIT_TIMING_RETROARCH_H

#include <cstdint>

#include "timing/display_format.h"

/// The mode RetroArch's KMS driver makes of a timing: the vertical porch
/// and sync as given (per field when interlaced, which it doubles), the
/// clock in whole kHz, truncated; and what the tube gets of it.
struct retroarch_mode {
  int32_t v_front;
  int32_t v_sync;
  int32_t v_back;
  int64_t h_total;
  int64_t v_total;  ///< frame lines of the mode, as the kernel is given them
  /// Frame lines on the tube: the kernel halves an interlaced mode's
  /// values and makes fields of v_total / 2 lines and one more, so the
  /// frame is odd; a progressive mode's v_total.
  int64_t tube_v_total;
  int32_t clock_hz;
  int64_t clock_khz;
  double refresh;       ///< Hz on the tube, fields when interlaced
  double mode_refresh;  ///< the mode's own figure, from v_total
};

/// The frame lines a tube gets of a mode of v_total lines: an interlaced
/// mode's fields are v_total / 2 lines (rounded down) and one more, half a
/// line apart, on vc4 HDMI and the Pi 5's DPI alike.
int64_t tube_frame_lines(int64_t v_total, bool interlaced);

/// Works out the mode, or says why RetroArch or the kernel cannot take
/// the timing.
format_refusal make_retroarch_mode(const display_timing& timing, retroarch_mode* out);

#endif
