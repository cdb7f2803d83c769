/*
 * Turns a timing status and its request into text, either the reason alone or a full line with the
 * program's name in front. The line is built from the reason, which passes through a local buffer.
 * The status picks which figures of the request are shown, and ok leaves the text empty with
 * length 0 in both.
 */
#include "arguments/timing_error.h"

#include "common/bounded_text.h"

size_t format_timing_reason(timing_status status, const timing_request& r, char* out,
                            size_t size) {
  const auto freq = static_cast<double>(r.freq);
  bounded_text text(out, size);
  switch (status) {
    case timing_status::ok:
      break;
    case timing_status::freq_not_finite:
      text.add("frame rate is not a finite number: %f", freq);
      break;
    case timing_status::no_vertical_total:
      text.add("no vertical total for %d lines at %f Hz", r.height, freq);
      break;
    case timing_status::out_of_range:
      text.add("timing out of range for %d x %d at %f Hz, shift %d", r.width, r.height, freq,
               r.shift);
      break;
  }
  return text.size();
}

size_t format_timing_error(const char* program, timing_status status, const timing_request& r,
                           char* out, size_t size) {
  if (status == timing_status::ok) {
    // Made only for its constructor, which ends the caller's buffer at its first byte when size is
    // above 0.
    bounded_text empty(out, size);
    return 0;
  }
  char reason[160];
  format_timing_reason(status, r, reason, sizeof reason);
  bounded_text text(out, size);
  text.add("%s: %s\n", program, reason);
  return text.size();
}
