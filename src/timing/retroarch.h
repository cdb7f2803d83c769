#ifndef SCANFIT_TIMING_RETROARCH_H
#define SCANFIT_TIMING_RETROARCH_H

#include <cstdint>

#include "timing/display_format.h"

/// The mode RetroArch's KMS driver makes of a timing: the vertical porch
/// and sync as given (per field when interlaced, which it doubles), the
/// clock in whole kHz, truncated.
struct retroarch_mode {
  int32_t v_front;
  int32_t v_sync;
  int32_t v_back;
  int64_t h_total;
  int64_t v_total;  ///< frame lines, as the kernel counts them
  int32_t clock_hz;
  int64_t clock_khz;
  double refresh;  ///< Hz, fields when interlaced
};

/// Works out the mode, or says why RetroArch or the kernel cannot take
/// the timing.
format_refusal make_retroarch_mode(const display_timing& timing, retroarch_mode* out);

#endif
