#ifndef SCANFIT_TIMING_CALCULATE_H
#define SCANFIT_TIMING_CALCULATE_H

#include <cstdint>

#include "timing/crt_timing.h"

/// Pixel clock limit in Hz: a computed clock below it is snapped to one of
/// the four clocks the adaptor can divide down from 19.2 MHz.
constexpr int32_t free_pixel_clock = 31270000;

/// What the switch routine is asked for, after the active width is chosen.
struct timing_request {
  int32_t width;  ///< active width: 1920 whenever super-resolution is on
  int32_t height;
  float freq;
  int32_t shift;
  int32_t superres;
};

enum class timing_status {
  ok,
  /// The frame rate is NaN or infinite.
  freq_not_finite,
  /// No row of the vertical total table covers this line count and rate.
  /// The record is still filled in full, with a vertical total of 0.
  no_vertical_total,
  /// Some step left the range of its type (int32, or a finite float for
  /// the pixel clock). The record is incomplete.
  out_of_range,
};

/// True for a computed clock below the limit, which snapping replaces by
/// one of the four fixed clocks (even one that already equals one of them).
bool pixel_clock_is_snapped(float clock);

/// Snaps a computed pixel clock below the limit to the first of the four
/// fixed clocks whose bound it is below; a clock at or above the limit is
/// kept as it is.
float snap_pixel_clock(float clock);

/// Computes the timing for one game mode. Pure: no effects, no state.
/// When computed_clock is given, it receives the pixel clock as computed,
/// before snapping.
timing_status calculate_timing(const timing_request& request, CrtTiming* timing,
                               float* computed_clock = nullptr);

#endif
