#ifndef SCANFIT_TIMING_COMMAND_LINE_H
#define SCANFIT_TIMING_COMMAND_LINE_H

#include <cstddef>

#include "timing/crt_timing.h"
#include "timing/display_timing.h"

/// Size of every command text buffer, terminator included.
constexpr size_t command_buffer_size = 250;

/// A command text: at most 249 characters and a terminator.
struct command_text {
  char text[command_buffer_size];
};

/// Formats the firmware command line that defines the timing, without a
/// trailing newline. False only if the text would not fit, which the
/// widest possible values (237 characters) never reach.
bool format_hdmi_timings(const CrtTiming& timing, command_text* out);

/// The same command line for a timing held in double precision: a fitted
/// one, whose refresh and whole-Hz clock a float cannot hold.
bool format_hdmi_timings(const display_timing& timing, command_text* out);

#endif
