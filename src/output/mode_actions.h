#ifndef SCANFIT_OUTPUT_MODE_ACTIONS_H
#define SCANFIT_OUTPUT_MODE_ACTIONS_H

#include <cstdint>

#include "output/effects.h"
#include "output/failures.h"
#include "timing/command_line.h"
#include "timing/crt_timing.h"
#include "timing/mode_action.h"

/// Where a run's effects go: the effect layer, the system root under which
/// mode 1 finds its directories, and the sysfs root that tells which
/// display stack runs (nullptr: not asked).
struct output_target {
  effects* fx;
  const char* root;
  const char* sysfs_root;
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

/// The switch routine's mode actions over an output target; failures are
/// added to the list.
class output_actions final : public mode_action {
 public:
  output_actions(const output_target& target, failure_list* failures)
      : target_(target), failures_(failures) {}
  void save_outputs(int32_t mode, const CrtTiming& timing, const command_text& command) override {
    ::save_outputs(mode, timing, command, target_, failures_);
  }
  void apply_directly(const CrtTiming& timing, const command_text& command) override {
    ::apply_directly(timing, command, target_, failures_);
  }

 private:
  output_target target_;
  failure_list* failures_;
};

/// Object named when the display commands cannot be started.
constexpr const char start_commands_object[] = "cannot start the display commands";

#endif
