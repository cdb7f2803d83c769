#ifndef SCANFIT_ARGUMENTS_TIMING_ERROR_H
#define SCANFIT_ARGUMENTS_TIMING_ERROR_H

#include <cstddef>

#include "timing/calculate.h"

/// Why the timing cannot be made, without program name or newline
/// ("no vertical total for 300 lines at 60.000000 Hz"); nothing for
/// timing_status::ok. Returns the length (cut to fit, always terminated
/// when size > 0).
size_t format_timing_reason(timing_status status, const timing_request& request, char* out,
                            size_t size);

/// The one diagnostic line for a timing that cannot be made, newline
/// included; nothing for timing_status::ok. Returns the length written
/// (cut to fit size, always terminated when size > 0).
/// The line starts with the program's name.
size_t format_timing_error(const char* program, timing_status status,
                           const timing_request& request, char* out, size_t size);

#endif
