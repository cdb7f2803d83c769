#ifndef SCANFIT_SCANFIT_HOOK_DISPLAY_SWITCH_H
#define SCANFIT_SCANFIT_HOOK_DISPLAY_SWITCH_H

#include <cstddef>

#include "output/program_runs.h"
#include "timing/command_line.h"

/// The display tools the legacy switch runs.
constexpr const char* const display_tools[] = {"vcgencmd", "tvservice", "fbset"};

/// Pauses between the tools, as the switch script makes them (tests pass
/// one that does not wait).
using pause_function = void (*)(unsigned milliseconds);

/// Why a tool cannot run or failed, as the hook's line says it: "TOOL:
/// not found; ...", "TOOL failed (status N): CAUSE". Returns the length.
size_t describe_outcome(const char* tool, const program_outcome& outcome, char* out,
                        size_t size);

/// True when every display tool would run; otherwise false with why.
bool display_tools_ready(program_runner& runner, char* why, size_t size);

/// Switches the legacy firmware's display as the switch script does: the
/// timing line, "tvservice -e DMT 87", a pause of 0.3 s, "fbset -depth 8",
/// "fbset -depth 24", a pause of 0.3 s, each run to its end, never
/// through a shell. Stops at the first that fails: false with why.
bool run_display_switch(program_runner& runner, const command_text& timing_line,
                        pause_function pause, char* why, size_t size);

#endif
