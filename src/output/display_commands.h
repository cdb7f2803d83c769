#ifndef SCANFIT_OUTPUT_DISPLAY_COMMANDS_H
#define SCANFIT_OUTPUT_DISPLAY_COMMANDS_H

#include "timing/command_line.h"
#include "timing/crt_timing.h"

/// The command that switches the display output to the custom mode the
/// timing command line has just defined.
constexpr const char mode_switch_command[] = "tvservice -e \"DMT 87\"";

/// Formats the framebuffer command: visible and virtual size both the
/// active size, 32 bits per pixel.
bool format_fbset_command(const CrtTiming& timing, command_text* out);

#endif
