#ifndef SCANFIT_TIMING_FIT_VERTICAL_H
#define SCANFIT_TIMING_FIT_VERTICAL_H

#include <cstdint>

#include "timing/display_timing.h"
#include "timing/monitor_range.h"

/// A frame's vertical porches and sync, in frame lines (two fields' worth
/// when interlaced).
struct vertical_blanking {
  int32_t front;
  int32_t sync;
  int32_t back;
};

/// The blanking of a frame of v_total lines, `active` of them shown, in
/// one or two fields, centred: the sync is the monitor's, and the lines
/// beyond its front porch, sync and back porch are split evenly between
/// the two porches of each field, the odd one behind the sync. False when
/// a porch would be under one line per field.
bool centred_vertical(int32_t v_total, int32_t active, int fields, double line_rate,
                      const monitor_range& m, vertical_blanking* out);

/// Why a vertical shift cannot be made: the porch it would leave under
/// one line a field ("front" or "back"; nullptr when it can be made) and
/// the lines a field that porch would have.
struct shift_refusal {
  const char* porch;
  int64_t lines;
};

/// Moves the picture down by `lines` per field (up when negative): the
/// back porch grows by as many lines as the front porch loses. Refused,
/// the timing unchanged, when a porch would be under one line per field.
shift_refusal shift_vertical(display_timing* t, int32_t lines);

#endif
