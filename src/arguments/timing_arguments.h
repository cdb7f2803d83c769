#ifndef SCANFIT_ARGUMENTS_TIMING_ARGUMENTS_H
#define SCANFIT_ARGUMENTS_TIMING_ARGUMENTS_H

#include <cstdint>

#include "timing/calculate.h"

/// The six positional arguments as parsed. No argument is ever rejected:
/// a text without digits reads as 0.
struct arguments {
  int32_t width;
  int32_t height;
  float freq;
  int32_t shift;
  int32_t superres;
  int32_t mode;
};

/// Reads a base-10 integer with strtol rules (leading blanks and a sign,
/// stop at the first non-digit), clamped to the int32 range on every host.
int32_t parse_int32(const char* text);

/// Reads a single-precision number with strtof rules.
float parse_freq(const char* text);

/// Parses the five timing arguments, argv[1] to argv[5]; the mode is 0.
arguments parse_timing_arguments(const char* const* argv);

/// The width the timing is computed for: 1920 whenever super-resolution
/// is on, the given width otherwise.
int32_t active_width(const arguments& args);

/// What the switch routine is asked for: the arguments at the active width.
timing_request timing_request_for(const arguments& args);

#endif
