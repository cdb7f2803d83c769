#ifndef SCANFIT_TIMING_CRT_RPI_SWITCH_H
#define SCANFIT_TIMING_CRT_RPI_SWITCH_H

#include <cstdint>

#include "output/failures.h"
#include "output/mode_actions.h"
#include "timing/calculate.h"

/// What one call of the switch routine came to.
struct switch_outcome {
  timing_status status;
  CrtTiming timing;  ///< complete when status is ok or no_vertical_total
  int32_t v_total;   ///< the routine's result: the sum of the vertical values
};

/// The switch routine: computes the timing, formats its command line and
/// carries out the mode's action (0 and 1 save, 2 applies, others nothing).
/// A timing that cannot be shown (no vertical total, a value out of range)
/// is never acted on. Output failures are added to the list.
switch_outcome crt_rpi_switch(const timing_request& request, int32_t mode,
                              const output_target& target, failure_list* failures);

#endif
