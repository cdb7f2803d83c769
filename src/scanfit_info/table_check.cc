/*
 * Turns rows of a game table into tab-separated report lines along two separate paths. One
 * computes the timing a row's numbers give, checks it against the monitor and tallies the outcome
 * in counts the caller owns, which the closing line then reports. The other fits a row to the
 * monitor first, and a second call formats that result.
 */
#include "scanfit_info/table_check.h"

#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "arguments/timing_arguments.h"
#include "arguments/timing_error.h"
#include "timing/calculate.h"
#include "timing/command_line.h"
#include "timing/scan_rates.h"

size_t format_table_row(const game_row& row, const monitor_spec& monitor,
                        table_counts* counts, char* out, size_t size) {
  // The numbers read exactly as scanfit reads its arguments.
  const char* argv[] = {row.name,           row.numbers[0], row.numbers[1],
                        row.numbers[2],     row.numbers[3], row.numbers[4]};
  const arguments args = parse_timing_arguments(argv);
  const timing_request request = timing_request_for(args);
  CrtTiming timing{};
  float computed = 0.0f;
  const timing_status status = calculate_timing(request, &timing, &computed);

  bounded_text b(out, size);
  b.add("%s\t%dx%d\t", row.name, args.width, args.height);
  // The row adds one here and one to exactly one of the other three counters, so those three sum
  // to rows, even when the line does not fit and 0 is returned.
  ++counts->rows;
  if (status != timing_status::ok) {
    char reason[160];
    format_timing_reason(status, request, reason, sizeof reason);
    b.add("-\t-\tno timing: %s\n", reason);
    ++counts->no_timing;
    return b.fits() ? b.size() : 0;
  }
  const scan_rates effect = rates_of(timing, computed);
  b.add("%.3f kHz\t%.3f Hz\t", effect.line_rate_hz / 1e3, effect.refresh_hz);
  const monitor_check check = check_monitor(monitor, timing, effect);
  char verdict[768];
  format_monitor_check(monitor, check, verdict, sizeof verdict);
  b.add("%s\n", verdict);
  // The conditional picks the counter itself, not its value, so the increment lands in the
  // caller's struct.
  ++(check.in_range ? counts->in_range : counts->out_of_range);
  return b.fits() ? b.size() : 0;
}

size_t format_table_counts(const table_counts& c, char* out, size_t size) {
  bounded_text b(out, size);
  b.add("%d game%s: %d ok, %d out of range, %d without a timing\n", c.rows,
        c.rows == 1 ? "" : "s", c.in_range, c.out_of_range, c.no_timing);
  return b.fits() ? b.size() : 0;
}

fit_result fit_table_row(const game_row& row, const fit_request& base,
                         const monitor_spec& monitor) {
  // The shared request is copied, so nothing from one row carries over into the next.
  fit_request request = base;
  request.width = parse_int32(row.numbers[0]);
  request.height = parse_int32(row.numbers[1]);
  request.refresh = std::strtod(row.numbers[2], nullptr);
  request.shift = parse_int32(row.numbers[3]);
  return fit_timing(request, monitor);
}

size_t format_table_fit_row(const game_row& row, const fit_result& fit, char* out, size_t size) {
  const bool fits = fit.status == fit_status::fitted;
  bounded_text b(out, size);
  b.add("%s\t%s\t", row.name, fits ? "ok" : "out");
  command_text command{};
  // An off-target fit still has a timing, so its values are printed although the row says "out".
  const bool has_timing = fit.status == fit_status::fitted || fit.status == fit_status::off_target;
  if (has_timing && format_hdmi_timings(fit.timing, &command)) {
    constexpr char prefix[] = "vcgencmd hdmi_timings ";
    // Skips the 22 characters of the prefix, which must match the formatter's own text exactly, to
    // leave the seventeen values.
    b.add("%s", command.text + std::strlen(prefix));
  }
  // Why it is out, in a field a table reader skips.
  if (fit.status == fit_status::off_target) {
    char deviation[32];
    format_deviation(fit.deviation, deviation, sizeof deviation);
    b.add("\t# the refresh %.6f Hz is %s from the target %.6f Hz", fit.timing.frame_rate,
          deviation, fit.target_hz);
  } else if (!fits) {
    b.add("\t# %s", fit.reason);
  }
  b.add("%s", "\n");
  return b.fits() ? b.size() : 0;
}
