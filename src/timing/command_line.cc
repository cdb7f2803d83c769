#include "timing/command_line.h"

#include <cstdio>

bool format_hdmi_timings(const display_timing& t, command_text* out) {
  // Seventeen values; a sync polarity is 1 for negative, and the fixed
  // ones are sync offsets, pixel repetition and aspect ratio.
  const int n = std::snprintf(
      out->text, sizeof out->text,
      "vcgencmd hdmi_timings %d %d %d %d %d %d %d %d %d %d 0 0 0 %f %d %f 1", t.h_active,
      t.h_sync_positive != 0 ? 0 : 1, t.h_front_porch, t.h_sync, t.h_back_porch, t.v_active,
      t.v_sync_positive != 0 ? 0 : 1, t.v_front_porch, t.v_sync, t.v_back_porch, t.frame_rate,
      t.interlaced, t.pixel_clock);
  return n >= 0 && static_cast<size_t>(n) < sizeof out->text;
}

bool format_hdmi_timings(const CrtTiming& t, command_text* out) {
  // Both floats are widened to double exactly, so the single-precision
  // value is what appears.
  return format_hdmi_timings(display_timing(t), out);
}
