#ifndef SCANFIT_SCANFIT_RUN_H
#define SCANFIT_SCANFIT_RUN_H

#include <cstddef>

#include "output/failures.h"
#include "output/mode_actions.h"
#include "scanfit/arguments.h"
#include "timing/crt_rpi_switch.h"

/// Everything one run did and could not do, for main to report.
struct run_outcome {
  bool usage;  ///< the argument count was wrong and the usage text was printed
  arguments args;
  timing_request request;
  switch_outcome outcome;
  failure_list failures;
  bool kms_active;  ///< the display commands went out under the KMS driver
};

/// One whole run over argv: usage or echo, then the switch routine. All
/// effects go through target; nothing is printed on standard error here.
void scanfit_run(int argc, const char* const* argv, const output_target& target,
                 run_outcome* report);

/// The diagnostics of a run, one "scanfit: ..." line each; returns the
/// length written (cut to fit size).
size_t format_diagnostics(const run_outcome& report, char* out, size_t size);

/// 0 for a run that did all it was asked (and for the usage text), 2 for a
/// timing that cannot be computed or shown, 1 for an output that failed.
int exit_status(const run_outcome& report);

#endif
