/*
 * Checks a timing against two HDMI limits and words the warnings, complete with program prefix and
 * newline, so the caller can write them unchanged.
 */
#include "scanfit_info/hdmi_warnings.h"

#include "common/bounded_text.h"
#include "timing/clock_model.h"

size_t format_hdmi_warnings(const display_timing& t, char* out, size_t size) {
  bounded_text b(out, size);
  if (t.pixel_clock < static_cast<double>(hdmi_minimum_clock)) {
    b.add("scanfit-info: warning: pixel clock %.6f MHz is below HDMI's 25 MHz minimum; many HDMI "
          "converters will not lock (super-resolution raises it)\n",
          t.pixel_clock / 1e6);
  }
  // A Pi 4's HDMI makes two pixels per clock and drops a mode with an odd
  // horizontal value.
  struct value {
    const char* name;
    int v;
  };
  const value values[] = {{"active", t.h_active},
                          {"front porch", t.h_front_porch},
                          {"sync", t.h_sync},
                          {"back porch", t.h_back_porch}};
  bool any = false;
  for (const value& v : values) {
    if (v.v % 2 != 0) {
      // The first odd value opens the line and later ones follow a comma: active 721 and sync 65
      // give "(active 721, sync 65", closed after the loop.
      b.add("%s%s %d", any ? ", " : "scanfit-info: warning: odd horizontal values (", v.name, v.v);
      any = true;
    }
  }
  if (any) {
    b.add("%s", "): a Pi 4's HDMI drops such modes\n");
  }
  return b.size();
}
