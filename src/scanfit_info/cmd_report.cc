// scanfit's own timing for five numbers: the whole record as a report, or
// one format, checked against the monitor when one is given.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "common/shown_path.h"
#include "arguments/timing_arguments.h"
#include "arguments/timing_error.h"
#include "scanfit_info/commands.h"
#include "scanfit_info/format_output.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/report.h"
#include "common/bounded_text.h"
#include "timing/calculate.h"
#include "timing/command_line.h"
#include "timing/monitor_check.h"
#include "timing/refresh_limits.h"
#include "timing/timing_values.h"

namespace {

// A checked timing whose refresh is far from the one asked for: the
// monitor may take it, but the game will not run at its own speed. One
// "warning: ..." line, or nothing; returns the length.
size_t format_far_refresh(const display_timing& timing, const scan_rates& effect,
                          double tolerance, char* out, size_t size) {
  bounded_text b(out, size);
  const double requested = timing.frame_rate;
  if (!(std::fabs(requested) > 0.0) || !(effect.refresh_hz > 0.0)) {
    return 0;
  }
  const double deviation = (effect.refresh_hz - requested) / requested;
  if (std::fabs(deviation) > tolerance) {
    b.add("warning: refresh %.3f Hz is %+.2f%% from the requested %.3f Hz, more than the %g%% "
          "tolerance\n",
          effect.refresh_hz, deviation * 100.0, requested, tolerance * 100.0);
  }
  return b.fits() ? b.size() : 0;
}

// scanfit's own timing for the five numbers; false (the reason said) when
// there is none.
bool compute_timing(const info_options& options, const char* const* numbers,
                    display_timing* timing, scan_rates* effect, double* computed_clock) {
  // A check needs a refresh a game may have; scanfit's own report shows
  // whatever scanfit makes of any.
  if (options.has_monitor && !refresh_in_bounds(std::strtod(numbers[2], nullptr))) {
    say("scanfit-info: refresh %.40s is outside %g-%g Hz\n", numbers[2], min_refresh_hz,
        max_refresh_hz);
    return false;
  }
  const timing_request request = timing_request_for(parse_timing_arguments(numbers - 1));
  CrtTiming computed_timing{};
  float computed = 0.0f;
  const timing_status status = calculate_timing(request, &computed_timing, &computed);
  command_text command{};
  if (status != timing_status::ok || !format_hdmi_timings(computed_timing, &command)) {
    char message[256];
    // A command line that does not fit can only come from out-of-range values.
    const timing_status refused = status == timing_status::ok ? timing_status::out_of_range : status;
    const size_t n = format_timing_error("scanfit-info", refused, request, message, sizeof message);
    write_text(STDERR_FILENO, message, n);
    return false;
  }
  *timing = computed_timing;
  *effect = rates_of(computed_timing, computed);
  *computed_clock = computed;
  return true;
}

}  // namespace

int run_report(const info_options& options, const char* const* numbers) {
  const info_format& format = *options.format;
  display_timing timing{};
  scan_rates effect{};
  double computed = 0.0;
  if (options.timings != nullptr) {
    // Exactly as given: its clock is never snapped.
    char why[160];
    if (!parse_timing_values(options.timings, &timing, why, sizeof why)) {
      say("scanfit-info: bad timing: %s\n", why);
      return status_usage;
    }
    effect = rates_of(timing);
    computed = timing.pixel_clock;
  } else if (!compute_timing(options, numbers, &timing, &effect, &computed)) {
    return status_usage;
  }
  command_text command{};
  if (!format_hdmi_timings(timing, &command)) {
    say("scanfit-info: %s\n", "the command line does not fit its buffer");
    return status_usage;
  }

  bool in_range = true;
  char verdict[768];
  verdict[0] = '\0';
  if (options.has_monitor) {
    format_monitor_verdict(options.monitor, timing, effect, &in_range, verdict, sizeof verdict);
  }
  // An -o file is written only for a timing the monitor can take, so an
  // out-of-range EDID never ends up installed.
  const bool withheld = !in_range && options.output != nullptr;

  format_bytes bytes{};
  if (format.make == nullptr) {
    bytes.size = format_timing_report(timing, effect, computed, command.text,
                                      options.has_monitor ? verdict : nullptr,
                                      reinterpret_cast<char*>(bytes.data), sizeof bytes.data);
  }
  if (!make_format(format, timing, &bytes)) {
    return status_usage;
  }
  if (options.has_monitor) {
    // In the report with its other warnings, on standard error otherwise.
    char warning[256];
    const size_t n =
        format_far_refresh(timing, effect, options.tolerance, warning, sizeof warning);
    if (format.make == nullptr && bytes.size + n <= sizeof bytes.data) {
      std::memcpy(bytes.data + bytes.size, warning, n);
      bytes.size += n;
    } else if (n > 0) {
      say("scanfit-info: %s", warning);
    }
  }
  // The verdict goes to standard error wherever the output cannot hold it.
  if (options.has_monitor && (format.make != nullptr || withheld)) {
    say("scanfit-info: monitor: %s\n", verdict);
  }
  if (withheld) {
    say("scanfit-info: %s: not written: the timing is out of the monitor's range\n",
        shown_path(options.output).c_str());
    return status_out_of_range;
  }
  const int delivered = deliver(options, bytes.data, bytes.size);
  return delivered != 0 ? delivered : (in_range ? 0 : status_out_of_range);
}
