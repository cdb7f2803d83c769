#include "scanfit/timing_error.h"

#include <cstdio>

size_t format_timing_error(const char* program, timing_status status, const timing_request& r,
                           char* out, size_t size) {
  const double freq = static_cast<double>(r.freq);
  int n = 0;
  switch (status) {
    case timing_status::ok:
      break;
    case timing_status::freq_not_finite:
      n = std::snprintf(out, size, "%s: frame rate is not a finite number: %f\n", program, freq);
      break;
    case timing_status::no_vertical_total:
      n = std::snprintf(out, size, "%s: no vertical total for %d lines at %f Hz\n", program,
                        r.height, freq);
      break;
    case timing_status::out_of_range:
      n = std::snprintf(out, size, "%s: timing out of range for %d x %d at %f Hz, shift %d\n",
                        program, r.width, r.height, freq, r.shift);
      break;
  }
  if (size > 0 && n == 0) {
    out[0] = '\0';
  }
  if (n <= 0 || size == 0) {
    return 0;
  }
  return static_cast<size_t>(n) < size ? static_cast<size_t>(n) : size - 1;
}
