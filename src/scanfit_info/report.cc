/*
 * Writes a display timing as readable text into the caller's buffer, in a fixed order: table, scan
 * type, clock, rates, command, optional monitor line, then warnings. The rates are passed in; the
 * refresh deviation in percent is worked out here. Odd values do not stop the report, and whether
 * all of it fitted is settled once, at the end.
 */
#include "scanfit_info/report.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

namespace {

// Zero passes without a warning, unlike the active sizes, where zero is reported too.
void warn_negative(bounded_text* b, const char* what, int value) {
  if (value < 0) {
    b->add("warning: %s is negative (%d)\n", what, value);
  }
}

}  // namespace

void add_timing_table(bounded_text* b, const display_timing& t) {
  b->add("%-10s %12s %12s %12s %12s %12s\n", "", "active", "front porch", "sync", "back porch",
         "total");
  b->add("%-10s %12d %12d %12d %12d %12d  pixels\n", "horizontal", t.h_active, t.h_front_porch,
         t.h_sync, t.h_back_porch, t.h_total);
  b->add("%-10s %12d %12d %12d %12d %12d  lines\n", "vertical", t.v_active, t.v_front_porch,
         t.v_sync, t.v_back_porch, t.v_total);
}

size_t format_timing_report(const display_timing& t, const scan_rates& e,
                            double computed_clock, const char* command, const char* monitor,
                            char* out, size_t size) {
  bounded_text b(out, size);
  // A request that prints as 0.000 (either sign) is shown as 0.000 and has
  // no meaningful deviation.
  const bool requested_zero = std::fabs(t.frame_rate) < 0.0005;
  // From here on requested is either exactly 0.0, which prints without a minus sign, or far enough
  // from zero to divide by.
  const double requested = requested_zero ? 0.0 : t.frame_rate;

  add_timing_table(&b, t);
  b.add("scan: %s\n", t.interlaced != 0 ? "interlaced" : "progressive");
  if (e.snap_divisor != 0) {
    b.add("pixel clock: %.6f MHz (computed %.6f MHz, snapped to 19.2 MHz / %d)\n",
          t.pixel_clock / 1e6, computed_clock / 1e6, e.snap_divisor);
  } else {
    b.add("pixel clock: %.6f MHz\n", t.pixel_clock / 1e6);
  }
  if (t.h_total > 0) {
    b.add("line rate: %.3f kHz\n", e.line_rate_hz / 1e3);
  } else {
    b.add("line rate: none (horizontal total %d)\n", t.h_total);
  }
  const char* fields = t.interlaced != 0 ? " in fields" : "";
  // Judged first, so a timing without a refresh gets no deviation even when a rate was requested.
  if (e.refresh_hz <= 0.0) {
    b.add("refresh: none (requested %.3f Hz)\n", requested);
  } else if (requested_zero) {
    b.add("refresh: %.3f Hz%s (requested %.3f Hz)\n", e.refresh_hz, fields, requested);
  } else {
    // 59.94 Hz against a requested 60 Hz gives -0.1, shown as -0.10%.
    const double deviation = (e.refresh_hz - requested) / requested * 100.0;
    // A deviation that rounds to zero reads 0.00%, with no sign at all.
    char deviation_text[32];
    std::snprintf(deviation_text, sizeof deviation_text, "%+.2f",
                  std::fabs(deviation) < 0.005 ? 0.0 : deviation);
    // Small negatives became 0.0 above, so +0.00 is the only signed zero left to replace.
    const char* shown = std::strcmp(deviation_text, "+0.00") == 0 ? "0.00" : deviation_text;
    b.add("refresh: %.3f Hz%s (requested %.3f Hz, %s%%)\n", e.refresh_hz, fields, requested,
          shown);
  }
  b.add("command: %s\n", command);
  if (monitor != nullptr) {
    b.add("monitor: %s\n", monitor);
  }

  if (t.h_active <= 0) {
    // Zero reads "active width is 0", while -8 reads "active width is negative: -8".
    b.add("warning: active width is %s%d\n", t.h_active == 0 ? "" : "negative: ", t.h_active);
  }
  if (t.v_active <= 0) {
    b.add("warning: active height is %s%d\n", t.v_active == 0 ? "" : "negative: ", t.v_active);
  }

  warn_negative(&b, "horizontal front porch", t.h_front_porch);
  warn_negative(&b, "horizontal sync", t.h_sync);
  warn_negative(&b, "horizontal back porch", t.h_back_porch);
  warn_negative(&b, "vertical front porch", t.v_front_porch);
  warn_negative(&b, "vertical back porch", t.v_back_porch);
  if (t.h_total < t.h_active) {
    b.add("warning: horizontal total %d is below the %d active pixels\n", t.h_total, t.h_active);
  }
  if (t.v_total < t.v_active) {
    b.add("warning: vertical total %d is below the %d active lines\n", t.v_total, t.v_active);
  }
  // Text that did not fit gives 0, not a shortened length, so a caller can tell a cut report from
  // a whole one.
  return b.fits() ? b.size() : 0;
}
