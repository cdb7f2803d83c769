// --fit for one game: a timing fitted to the monitor at the game's own
// refresh, as the report or a format.
#include <unistd.h>

#include <cstdlib>

#include "common/shown_path.h"
#include "arguments/timing_arguments.h"
#include "scanfit_info/commands.h"
#include "scanfit_info/fit_report.h"
#include "scanfit_info/format_output.h"
#include "scanfit_info/info_output.h"
#include "timing/command_line.h"
#include "timing/refresh_limits.h"

int run_fit(const info_options& options, const char* const* numbers) {
  const info_format& format = *options.format;
  fit_request request = fit_request_of(options);
  request.width = parse_int32(numbers[0]);
  request.height = parse_int32(numbers[1]);
  request.refresh = std::strtod(numbers[2], nullptr);
  request.shift = options.number_count > 3 ? parse_int32(numbers[3]) : 0;
  if (!refresh_in_bounds(request.refresh)) {
    // The refresh as it was given: a denormal has no shorter honest form.
    say("scanfit-info: cannot fit: refresh %.40s Hz is outside %g-%g Hz\n", numbers[2],
        min_refresh_hz, max_refresh_hz);
    return status_usage;
  }
  const fit_result fit = fit_timing(request, options.monitor);
  if (fit.status == fit_status::refused) {
    say("scanfit-info: cannot fit: %s\n", fit.reason);
    return status_usage;
  }
  if (fit.status == fit_status::no_timing) {
    say("scanfit-info: no timing for %s: %s\n", options.monitor.name, fit.reason);
    return status_out_of_range;
  }
  command_text command{};
  format_bytes bytes{};
  if (!format_hdmi_timings(fit.timing, &command)) {
    say("scanfit-info: %s\n", "the fitted command line does not fit its buffer");
    return status_usage;
  }
  if (format.make == nullptr) {
    bytes.size = format_fit_report(fit, request, options.monitor, command.text,
                                   reinterpret_cast<char*>(bytes.data), sizeof bytes.data);
  }
  if (!make_format(format, fit.timing, &bytes)) {
    return status_usage;
  }
  if (fit.status == fit_status::fitted) {
    return deliver(options, bytes.data, bytes.size);
  }
  // Off target: shown, so that the user sees how near it came, but never
  // written where it would be installed.
  char deviation[32];
  format_deviation(fit.deviation, deviation, sizeof deviation);
  if (format.make != nullptr) {
    say("scanfit-info: warning: refresh %.6f Hz is %s from the target %.6f Hz, more than the %g%% "
        "tolerance\n",
        fit.timing.frame_rate, deviation, fit.target_hz, request.tolerance * 100.0);
  }
  if (options.output != nullptr) {
    say("scanfit-info: %s: not written: the refresh is %s from the target\n",
        shown_path(options.output).c_str(), deviation);
  }
  if (!format.binary || isatty(STDOUT_FILENO) == 0) {
    if (write_text(STDOUT_FILENO, reinterpret_cast<const char*>(bytes.data), bytes.size) != 0) {
      return status_io_failed;
    }
  }
  return status_out_of_range;
}
