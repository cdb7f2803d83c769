#ifndef SCANFIT_OUTPUT_MODE_ACTIONS_H
#define SCANFIT_OUTPUT_MODE_ACTIONS_H

#include <cstdint>

#include "output/effects.h"
#include "output/failures.h"
#include "timing/command_line.h"
#include "timing/crt_timing.h"

/// Where a run's effects go: the effect layer, and the system root under
/// which mode 1 finds its directories.
struct output_target {
  effects* fx;
  const char* root;
};

/// Modes 0 and 1: appends the log line, prints the command line, replaces
/// the fragment and the script. Every output is attempted even when an
/// earlier one failed; each failure is added to the list.
void save_outputs(int32_t mode, const CrtTiming& timing, const command_text& command,
                  const output_target& target, failure_list* failures);

/// Mode 2: starts a child that runs the timing command line, the mode
/// switch and the framebuffer command, and returns without waiting.
void apply_directly(const CrtTiming& timing, const command_text& command,
                    const output_target& target, failure_list* failures);

/// Object named when the display commands cannot be started.
constexpr const char start_commands_object[] = "cannot start the display commands";

#endif
