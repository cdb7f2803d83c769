/*
 * Words the message for a timing that could not be produced, choosing by status which values of
 * the request to show. Success, or a status not listed in the switch, adds no text.
 */
#include "scanfit/timing_error.h"

#include "scanfit/bounded_text.h"

size_t format_timing_error(const char* program, timing_status status, const timing_request& r,
                           char* out, size_t size) {
  // Widened once here because %f takes a double.
  const auto freq = static_cast<double>(r.freq);
  bounded_text text(out, size);
  switch (status) {
    case timing_status::ok:
      break;
    case timing_status::freq_not_finite:
      text.add("%s: frame rate is not a finite number: %f\n", program, freq);
      break;
    case timing_status::no_vertical_total:
      text.add("%s: no vertical total for %d lines at %f Hz\n", program, r.height, freq);
      break;
    case timing_status::out_of_range:
      text.add("%s: timing out of range for %d x %d at %f Hz, shift %d\n", program, r.width,
               r.height, freq, r.shift);
      break;
  }
  return text.size();
}
