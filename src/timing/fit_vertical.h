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

/// The porches an output takes, in lines per field: a front porch from
/// min_front to max_front (0: no maximum) and a back porch below max_back
/// (0: no maximum). Every output takes a front porch of one line and more;
/// the Pi 5's DPI, interlaced, needs the vsync to start at least 4 frame
/// lines after the picture and keeps its porches to 128 and 256 half lines.
struct porch_limits {
  int32_t min_front;
  int32_t max_front;
  int32_t max_back;
};

/// The limits of the Pi 5's DPI for an interlaced mode: a front porch of
/// 2 to 64 lines a field, a back porch under 128.
constexpr porch_limits pi5_dpi_interlaced_porches{2, 64, 128};
constexpr porch_limits any_porches{1, 0, 0};

/// True when the frame's porches, in frame lines of `fields` fields, keep
/// to the limits.
bool porches_within(const porch_limits& limits, int fields, int64_t front, int64_t back);

/// The blanking of a frame of v_total lines, `active` of them shown, in
/// one or two fields, centred: the sync is the monitor's, and the lines
/// beyond its front porch, sync and back porch are split evenly between
/// the two porches of each field, the odd one behind the sync, the front
/// porch at least limits.min_front lines a field. False when a porch
/// would break the limits, or the back porch be under one line a field.
bool centred_vertical(int32_t v_total, int32_t active, int fields, double line_rate,
                      const monitor_range& m, const porch_limits& limits,
                      vertical_blanking* out);

/// Why a vertical shift cannot be made: the porch it would leave under
/// one line a field ("front" or "back"; nullptr when it can be made) and
/// the lines a field that porch would have.
struct shift_refusal {
  const char* porch;
  int64_t lines;
};

/// Moves the picture down by `lines` per field (up when negative): the
/// back porch grows by as many lines as the front porch loses. Refused,
/// the timing unchanged, when a porch would be under one line per field or
/// break the limits.
shift_refusal shift_vertical(display_timing* t, int32_t lines, const porch_limits& limits);

#endif
