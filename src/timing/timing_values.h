#ifndef SCANFIT_TIMING_TIMING_VALUES_H
#define SCANFIT_TIMING_TIMING_VALUES_H

#include <cstddef>

#include "timing/display_timing.h"

/// The largest size, porch or sync a timing read from its values may
/// have, either sign: any real mode is far below it, and the totals of
/// four such values stay far inside 32 bits.
constexpr int max_timing_value = 65535;

/// The largest pixel clock read, in Hz: what the firmware's 32-bit value
/// holds.
constexpr double max_timing_clock_hz = 4294967295.0;

/// Reads a timing from the seventeen values of the firmware's command line,
/// as format_hdmi_timings writes them, with or without a leading
/// "vcgencmd hdmi_timings" or "hdmi_timings=", separated by blanks:
/// active width, horizontal sync polarity (1 negative, 0 positive), front
/// porch, sync, back porch, active height, vertical sync polarity, front
/// porch, sync, back porch, the two sync offsets, pixel repetition (0, the
/// only values carried), frame rate (within refresh_limits.h), interlaced
/// (0 or 1), pixel clock in Hz (above 0, at most the bound above) and
/// aspect ratio (1, the only one carried). Sizes, porches and syncs are
/// whole numbers within the bound above; porches below one stay, for a
/// check to name. False with the value named in error.
bool parse_timing_values(const char* text, display_timing* out, char* error, size_t error_size);

#endif
