#ifndef SCANFIT_TIMING_DISPLAY_TIMING_H
#define SCANFIT_TIMING_DISPLAY_TIMING_H

#include <cstdint>

#include "timing/crt_timing.h"

/// A timing as the display formats write it: the same values as a
/// CrtTiming, with the frame rate and the pixel clock in double precision.
/// scanfit's own timing widens its two floats exactly, so every format
/// prints it as the command line does; a fitted timing needs the room, for
/// a whole-Hz clock above 2^24 and a refresh to the micro-hertz.
struct display_timing {
  int32_t h_active;
  int32_t h_front_porch;
  int32_t h_sync;
  int32_t h_back_porch;
  int32_t h_total;
  int32_t v_active;
  int32_t v_front_porch;
  int32_t v_sync;
  int32_t v_back_porch;
  int32_t v_total;
  double frame_rate;  ///< Hz, fields per second when interlaced
  int32_t interlaced;
  double pixel_clock;  ///< Hz
  /// 1 for a positive sync pulse, 0 for a negative one, as a monitor range
  /// has them; 0, the zero value, is what scanfit's own timings have.
  int32_t h_sync_positive;
  int32_t v_sync_positive;
  /// The clock the output makes of pixel_clock, in Hz, where it is not
  /// the one asked (a Pi 0-4's DPI divides a parent clock); 0 where the
  /// output makes the asked kHz.
  double made_clock;

  display_timing() = default;
  // A computed timing may be handed to any format as it is.
  // NOLINTNEXTLINE(google-explicit-constructor, hicpp-explicit-conversions)
  display_timing(const CrtTiming& t)
      : h_active(t.h_active),
        h_front_porch(t.h_front_porch),
        h_sync(t.h_sync),
        h_back_porch(t.h_back_porch),
        h_total(t.h_total),
        v_active(t.v_active),
        v_front_porch(t.v_front_porch),
        v_sync(t.v_sync),
        v_back_porch(t.v_back_porch),
        v_total(t.v_total),
        frame_rate(t.frame_rate),
        interlaced(t.interlaced),
        pixel_clock(t.pixel_clock),
        h_sync_positive(0),
        v_sync_positive(0),
        made_clock(0.0) {}
};

#endif
