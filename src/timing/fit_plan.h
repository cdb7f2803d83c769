#ifndef SCANFIT_TIMING_FIT_PLAN_H
#define SCANFIT_TIMING_FIT_PLAN_H

#include <cstdint>

#include "timing/fit.h"

/// One way to show the game on one range: its lines times `scale`, in one
/// scan, aimed at one refresh.
struct fit_plan {
  int range;
  int scale;
  int32_t lines;
  int fields;  ///< 1 progressive, 2 interlaced
  double target;
  int multiple;
};

/// The refresh a game gets on this range: its own, or its smallest whole
/// multiple inside the range; the game's own when no multiple is inside.
/// Sets the multiple (1 for the game's own).
double range_target(double refresh, const monitor_range& m, int* multiple);

/// The plan fitted on its range, at the game's own width or widened: a
/// result with the timing centred but not shifted, the status fitted,
/// off_target or no_timing, and the reasons for widening. With `full`
/// false only the target itself is tried. steps_left bounds the search.
fit_result run_plan(const fit_request& request, const monitor_range& m, const fit_plan& plan,
                    bool full, int64_t* steps_left);

#endif
