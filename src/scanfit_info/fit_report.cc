#include "scanfit_info/fit_report.h"

#include <cmath>
#include <cstdio>

#include "timing/bounded_text.h"
#include "scanfit_info/report.h"

size_t format_fit_report(const fit_result& f, const fit_request& request,
                         const monitor_spec& monitor, const char* command, char* out, size_t size) {
  const monitor_range& m = monitor.ranges[f.range];
  bounded_text b(out, size);
  const display_timing& t = f.timing;
  add_timing_table(&b, t);
  b.add("scan: %s\n", t.interlaced != 0 ? "interlaced" : "progressive");
  b.add("pixel clock: %.6f MHz\n", t.pixel_clock / 1e6);
  b.add("line rate: %.3f kHz\n", f.line_rate_hz / 1e3);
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
  b.add("monitor: %s (%.3f-%.3f kHz, %.3f-%.3f Hz)\n", monitor.name, m.h_min_hz / 1e3, m.h_max_hz / 1e3,
        m.v_min_hz, m.v_max_hz);
  b.add("clock model: %s%s\n", clock_model_name(request.clock),
        request.clock_step >= 10000 ? ", in 10 kHz steps for an EDID"
        : request.clock_step > 1    ? ", in 1 kHz steps for RetroArch"
                                    : "");
  if (request.rotate) {
    b.add("rotated: %d x %d shown upright\n", request.width, request.height);
  }
  if (f.superres) {
    b.add("width: %d for super-resolution: %s\n", t.h_active, f.reason);
  }
  b.add("command: %s\n", command);
  if (f.status == fit_status::off_target) {
    b.add("warning: the refresh is %s from the target, more than the %g%% tolerance\n", deviation,
          request.tolerance * 100.0);
  }
  return b.fits() ? b.size() : 0;
}
