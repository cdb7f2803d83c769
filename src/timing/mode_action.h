#ifndef SCANFIT_TIMING_MODE_ACTION_H
#define SCANFIT_TIMING_MODE_ACTION_H

#include <cstdint>

#include "timing/command_line.h"
#include "timing/crt_timing.h"

/// What the switch routine hands a computed timing to: the saving and the
/// direct modes, carried out by the output layer.
class mode_action {
 public:
  /// Modes 0 and 1: the log line, the printed line, the fragment and the
  /// switch script.
  virtual void save_outputs(int32_t mode, const CrtTiming& timing,
                            const command_text& command) = 0;

  /// Mode 2: the display commands, run at once in a child process.
  virtual void apply_directly(const CrtTiming& timing, const command_text& command) = 0;

 protected:
  // Never destroyed through this interface.
  ~mode_action() = default;
  mode_action() = default;
  mode_action(const mode_action&) = default;
  mode_action& operator=(const mode_action&) = default;
};

#endif
