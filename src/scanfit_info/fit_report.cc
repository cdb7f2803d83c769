/*
 * Writes a fit as text, one labelled line per fact, from three sources: the result, the request
 * that led to it and the monitor range it landed in. Lines that would say nothing new, such as a
 * scale of 1 or a zero shift, are left out. Pieces are appended to one bounded buffer without
 * checks on the way, and whether they all fitted is asked once at the end.
 */
#include "scanfit_info/fit_report.h"

#include <cmath>
#include <cstdio>

#include "common/bounded_text.h"
#include "scanfit_info/report.h"
#include "timing/fit_geometry.h"
#include "timing/picture_geometry.h"
#include "timing/retroarch.h"

size_t format_fit_report(const fit_result& f, const fit_request& request,
                         const monitor_spec& monitor, const char* command, char* out, size_t size) {
  // f.range is used as an index unchecked, so the caller must pass the monitor that the fit was
  // made against.
  const monitor_range& m = monitor.ranges[f.range];
  bounded_text b(out, size);
  const display_timing& t = f.timing;
  add_timing_table(&b, t);
  b.add("scan: %s\n", t.interlaced != 0 ? "interlaced" : "progressive");
  b.add("pixel clock: %.6f MHz\n", t.pixel_clock / 1e6);
  if (t.made_clock > 0.0) {
    // The DPI clock of a Pi 0-4: what the kernel makes of the kHz asked,
    // and how; the line rate and refresh below are of it.
    const double fields = t.interlaced != 0 ? 2.0 : 1.0;
    // The refresh of the clock asked for, to compare with the one made. An interlaced frame counts
    // as two fields: 13.5 MHz over 858 by 525 is 29.97 frames, so 59.94 Hz.
    const double own = fields * t.pixel_clock /
                       (static_cast<double>(t.h_total) * static_cast<double>(t.v_total));
    // The divider is held in 256ths: a d of 1920 is shown as 7.500.
    b.add("clock made: %.6f MHz, %.1f MHz / %.3f (D = %lld); the mode's own refresh %.6f Hz\n",
          t.made_clock / 1e6, static_cast<double>(f.divider.parent_hz) / 1e6,
          static_cast<double>(f.divider.d) / 256.0, static_cast<long long>(f.divider.d), own);
  }
  b.add("line rate: %.3f kHz\n", f.line_rate_hz / 1e3);
  // Kept for the whole function, since the tolerance warning at the end quotes the same text.
  char deviation[32];
  format_deviation(f.deviation, deviation, sizeof deviation);
  b.add("refresh: %.6f Hz%s (target %.6f Hz, %s)\n", t.frame_rate,
        t.interlaced != 0 ? " in fields" : "", f.target_hz, deviation);
  if (f.multiple > 1) {
    b.add("target: %d x the game's %.6f Hz, inside the monitor's refresh range\n", f.multiple,
          request.refresh);
  } else {
    b.add("target: the game's own %.6f Hz\n", request.refresh);
  }
  // The range number is printed from 1, so index 0 of three reads "range 1 of 3"; a monitor with a
  // single range gets no number.
  if (monitor.range_count > 1) {
    b.add("monitor: %s, range %d of %d (%.3f-%.3f kHz, %.3f-%.3f Hz)\n", monitor.name, f.range + 1,
          monitor.range_count, m.h_min_hz / 1e3, m.h_max_hz / 1e3, m.v_min_hz, m.v_max_hz);
  } else {
    b.add("monitor: %s (%.3f-%.3f kHz, %.3f-%.3f Hz)\n", monitor.name, m.h_min_hz / 1e3,
          m.h_max_hz / 1e3, m.v_min_hz, m.v_max_hz);
  }
  if (f.scale > 1) {
    b.add("lines: %d, %d x the game's %d\n", t.v_active, f.scale, f.game_height);
  }
  // Steps are in Hz and tested from the largest down: 10000 or more is the EDID's, anything else
  // above 1 is reported as 1 kHz, and 1 or less adds nothing.
  b.add("clock model: %s%s\n", clock_model_name(request.clock),
        request.clock_step >= 10000 ? ", in 10 kHz steps for an EDID"
        : request.clock_step > 1    ? ", in 1 kHz steps as KMS modes carry it"
                                    : "");
  if (request.stack != fit_stack::none) {
    const stack_limits limits = limits_of(request.stack, request.board);
    b.add("stack: %s on a %s", fit_stack_name(request.stack),
          request.board == pi_board::pi0_3 ? "Pi 0-3"
          : request.board == pi_board::pi4 ? "Pi 4"
                                           : "Pi 5");
    // The stack line is built in up to three pieces, and the newline comes only with the last; a
    // maximum of zero prints no limit.
    if (limits.max_clock_hz > 0.0) {
      b.add(", at most %.0f MHz", limits.max_clock_hz / 1e6);
    }
    b.add("%s\n", limits.interlace ? "" : ", no interlace");
  }
  if ((request.stack == fit_stack::kms_hdmi || request.stack == fit_stack::kms_dpi) &&
      t.interlaced != 0) {
    // The kernel makes an interlaced mode as fields of half its lines and
    // one more: an odd frame is the tube's own.
    const auto tube = static_cast<long long>(tube_frame_lines(t.v_total, true));
    // The halving rounds down and relies on an odd frame: 525 lines give fields of 262 and 263,
    // which add up to 525 again.
    b.add("on the tube: %lld lines a frame, in fields of %lld and %lld\n", tube, tube / 2,
          tube / 2 + 1);
  }
  if (request.rotate) {
    b.add("rotated: %d x %d shown upright\n", request.width, request.height);
  }
  if (f.superres) {
    b.add("width: %d for super-resolution: %s\n", t.h_active, f.reason);
  }
  // The sign becomes a word: -3 prints "3 lines up" and 1 prints "1 line down".
  if (request.v_shift != 0) {
    b.add("vertical shift: %d line%s %s\n", request.v_shift < 0 ? -request.v_shift : request.v_shift,
          request.v_shift == 1 || request.v_shift == -1 ? "" : "s",
          request.v_shift < 0 ? "up" : "down");
  }
  // Any one of the three adjustments brings the line out, so a vertical shift appears both here
  // and in its own line above.
  if (!is_unit_size(request.h_size) || request.h_shift != 0 || request.v_shift != 0) {
    // The geometry as the option and the setting write it, and the active
    // time it gave the picture.
    const picture_geometry g{is_unit_size(request.h_size) ? 1.0 : request.h_size, request.h_shift,
                             request.v_shift};
    char text[64];
    if (format_geometry(g, text, sizeof text) > 0) {
      // Active pixels over the clock, in microseconds: 720 at 13.5 MHz is 53.333 us.
      b.add("geometry: %s (active time %.3f us)\n", text, t.h_active / t.pixel_clock * 1e6);
    }
  }
  b.add("command: %s\n", command);
  // A note whose first character is the terminator is empty and gets no line; the same holds for
  // the two below.
  if (f.scale_note[0] != '\0') {
    b.add("note: %s\n", f.scale_note);
  }
  if (f.width_note[0] != '\0') {
    b.add("note: %s\n", f.width_note);
  }
  if (f.clock_note[0] != '\0') {
    b.add("note: %s\n", f.clock_note);
  }
  // An off_target fit is still reported in full, with this warning as its last line.
  if (f.status == fit_status::off_target) {
    b.add("warning: the refresh is %s from the target, more than the %g%% tolerance\n", deviation,
          request.tolerance * 100.0);
  }
  return b.fits() ? b.size() : 0;
}
