#ifndef SCANFIT_TIMING_CRT_RPI_SWITCH_H
#define SCANFIT_TIMING_CRT_RPI_SWITCH_H

#include <cstdint>

#include "timing/calculate.h"
#include "timing/mode_action.h"

/// What one call of the switch routine came to.
struct switch_outcome {
  timing_status status;
  CrtTiming timing;  ///< complete when status is ok or no_vertical_total
  int32_t v_total;   ///< the routine's result: the sum of the vertical values
};

/// The switch routine: computes the timing, formats its command line and
/// carries out the mode's action (0 and 1 save, 2 applies, others nothing).
/// A timing that cannot be shown (no vertical total, a value out of range)
/// is never acted on.
switch_outcome crt_rpi_switch(const timing_request& request, int32_t mode, mode_action* action);

#endif
