/*
 * Turns one table row into a mode: a timing and the command line made from that same timing.
 * make_game_mode first builds the row's location for messages, then settings.fit picks the path.
 * fitted_mode hands size and refresh to the fit along with the settings and target, while own_mode
 * calculates a timing from all five numbers and then holds it against the monitor. Both return
 * false with one line in why, which says where the user can make a change if the row or a setting
 * stands in the way.
 */
#include "scanfit_hook/game_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "arguments/timing_arguments.h"
#include "arguments/timing_error.h"
#include "common/shown_path.h"
#include "launch/fit_choice.h"
#include "timing/calculate.h"
#include "timing/fit.h"
#include "timing/monitor_check.h"
#include "timing/scan_rates.h"

namespace {

// Copies settings and target into a fit_choice, then answers each unsuccessful fit status with its
// own message. out is untouched until the fit has been accepted.
bool fitted_mode(const game_row& row, const char* at, const char* name,
                 const hook_settings& settings, const mode_target& target, game_mode* out,
                 char* why, size_t size) {
  fit_choice choice{};
  choice.format = target.format;
  choice.clock = settings.clock;
  choice.clock_given = true;
  choice.stack = target.stack;
  choice.board = target.board;
  choice.v_shift = settings.v_shift;
  choice.h_size = settings.h_size;
  choice.h_shift = settings.h_shift;
  choice.super_width = settings.super_width;
  choice.tolerance = default_fit_tolerance;
  fit_request request = fit_request_for(choice);
  // The row's size and refresh; its shift is scanfit's own, for its own
  // timing, and the fit centres the picture itself.
  request.width = parse_int32(row.numbers[0]);
  request.height = parse_int32(row.numbers[1]);
  request.refresh = std::strtod(row.numbers[2], nullptr);
  const fit_result fit = fit_timing(request, settings.monitor);
  if (fit.status == fit_status::refused) {
    // A vertical shift from the settings can be the cause itself, and the message then points to
    // where it was set. With v_shift at 0 the row is named instead.
    const bool shift = settings.v_shift != 0 && std::strstr(fit.reason, "vertical shift") != nullptr;
    std::snprintf(why, size, "%s: cannot fit: %s; %s %s", name, fit.reason,
                  shift ? "correct" : "change the row at", shift ? settings.v_shift_from.text : at);
    return false;
  }
  // The row or the monitor setting may be what rules a mode out, so the message names both places.
  if (fit.status == fit_status::no_timing) {
    std::snprintf(why, size, "%s: no fitted mode for %s: %s; change the row at %s or set %s", name,
                  settings.monitor.name, fit.reason, at, settings.monitor_from.text);
    return false;
  }
  if (fit.status == fit_status::off_target) {
    char deviation[32];
    format_deviation(fit.deviation, deviation, sizeof deviation);
    std::snprintf(why, size,
                  "%s: no fitted mode for %s: the refresh is %s from the target; change the row "
                  "at %s or set %s",
                  name, settings.monitor.name, deviation, at, settings.monitor_from.text);
    return false;
  }
  out->timing = fit.timing;
  if (!format_hdmi_timings(fit.timing, &out->command)) {
    std::snprintf(why, size, "%s: the timing line does not fit its buffer", name);
    return false;
  }
  return true;
}

bool own_mode(const game_row& row, const char* at, const char* name,
              const hook_settings& settings, game_mode* out, char* why, size_t size) {
  // The row's numbers are passed as if typed on a command line: a program name in slot 0 and a
  // null pointer at the end.
  const char* const argv[] = {"scanfit-hook", row.numbers[0], row.numbers[1], row.numbers[2],
                              row.numbers[3], row.numbers[4], nullptr};
  const timing_request request = timing_request_for(parse_timing_arguments(argv));
  CrtTiming timing{};
  float computed = 0.0f;
  const timing_status status = calculate_timing(request, &timing, &computed);
  if (status != timing_status::ok || !format_hdmi_timings(timing, &out->command)) {
    char message[256];
    // The calculation can succeed and its command line still not fit. The status is ok then, which
    // is no error to describe, so out_of_range is reported.
    const timing_status refused = status == timing_status::ok ? timing_status::out_of_range : status;
    format_timing_error("scanfit-hook", refused, request, message, sizeof message);
    // The reason alone: its program's name off, its line end off.
    const char* reason = std::strncmp(message, "scanfit-hook: ", 14) == 0 ? message + 14 : message;
    // reason points into message, so cutting at the first newline shortens it too; without a
    // newline this only rewrites the terminator.
    message[std::strcspn(message, "\n")] = '\0';
    std::snprintf(why, size, "%s: no timing: %s; change the row at %s", name, reason, at);
    return false;
  }
  out->timing = timing;
  bool in_range = false;
  char verdict[768];
  format_monitor_verdict(settings.monitor, out->timing, rates_of(out->timing, computed),
                         &in_range, verdict, sizeof verdict);
  // out is already filled here, so a caller must go by the return value and not by its contents.
  if (!in_range) {
    std::snprintf(why, size, "%s: %s; change the row at %s, set %s, or fit = yes", name, verdict,
                  at, settings.monitor_from.text);
    return false;
  }
  return true;
}

}  // namespace

bool make_game_mode(const game_row& row, const char* table, const char* name,
                    const hook_settings& settings, const mode_target& target, game_mode* out,
                    char* why, size_t size) {
  char at[sizeof(shown_path) + 16];
  std::snprintf(at, sizeof at, "%s:%d", shown_path(table).c_str(), row.line);
  return settings.fit ? fitted_mode(row, at, name, settings, target, out, why, size)
                      : own_mode(row, at, name, settings, out, why, size);
}
