#ifndef SCANFIT_TIMING_CRT_TIMING_H
#define SCANFIT_TIMING_CRT_TIMING_H

#include <cstdint>

/// One computed video timing: everything the firmware needs for a custom
/// mode. Porches may be zero or negative; they are carried with their sign.
struct CrtTiming {
  int32_t h_active;
  int32_t h_front_porch;
  int32_t h_sync;
  int32_t h_back_porch;
  int32_t h_total;  ///< sum of the four horizontal values
  int32_t v_active;
  int32_t v_front_porch;
  int32_t v_sync;
  int32_t v_back_porch;
  int32_t v_total;  ///< sum of the four vertical values; 0 when no row applies
  float frame_rate;
  int32_t interlaced;  ///< 1 above 300 active lines
  float pixel_clock;   ///< Hz, after snapping
};

#endif
