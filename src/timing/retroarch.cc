// RetroArch's own custom timing: under KMS its DRM context sets the mode
// itself, as the display's master, in fullscreen, and puts the old mode
// back when it exits. Its setting is read with seventeen %d conversions
// in hdmi_timings order, so every value is a whole number (a "60.000000"
// makes the whole line malformed and it is ignored). It makes the clock
// pixel_freq / 1000 kHz, truncated; it takes polarity 1 as negative (each
// sync keeps the timing's own) and ignores the aspect value; for an interlaced timing it doubles the
// vertical porch and sync, so those are given per field, and the frame it
// makes is the active lines and twice the per-field blanking. The kernel
// keeps every horizontal and vertical value in 16 bits, and halves an
// interlaced mode's vertical values into fields of half its lines and one
// more: the tube gets an odd frame, one line more than a mode of an even
// number. An odd-total timing halved here gives exactly its own frame on
// the tube.
//
// From 1.16 RetroArch has a SwitchRes of its own under KMS: with a user's
// crt_switch_resolution at 1 to 4 it replaces this mode with one of its
// own a few seconds after the start, so the fragment turns it off. An
// override RetroArch reads after the appended file (core, directory or
// game) still wins, and only the user can take it out.
//
// Integer scaling is off: the custom viewport is the whole active area,
// where the timing's porches put the picture, and the fit keeps the
// game's lines (a whole factor already; 1920 is 6 x 320 and 5 x 384).
// RetroArch's own integer scaling takes one factor for both axes, which
// would shrink a super-resolution picture to the game's width.
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "timing/retroarch.h"

namespace {

constexpr int64_t largest_mode_value = 65535;

}  // namespace

format_refusal make_retroarch_mode(const display_timing& t, retroarch_mode* out) {
  const named_value sizes[] = {{"horizontal active", t.h_active},
                               {"vertical active", t.v_active},
                               {"horizontal sync", t.h_sync},
                               {"vertical sync", t.v_sync}};
  format_refusal refused = first_below(sizes, 4, 1);
  if (refused.what == nullptr) {
    refused = first_negative_porch(t);
  }
  if (refused.what != nullptr) {
    return refused;
  }
  const bool interlaced = t.interlaced != 0;
  if (interlaced) {
    // Per field: half the porch and sync, and half the blanking in all,
    // the odd line of an odd frame dropped.
    out->v_front = t.v_front_porch / 2;
    out->v_sync = t.v_sync / 2;
    const int64_t blank =
        (int64_t{t.v_front_porch} + t.v_sync + t.v_back_porch) / 2 - out->v_front - out->v_sync;
    if (out->v_sync < 1) {
      return format_refusal{"vertical sync per field", static_cast<double>(out->v_sync)};
    }
    out->v_back = static_cast<int32_t>(blank);
  } else {
    out->v_front = t.v_front_porch;
    out->v_sync = t.v_sync;
    out->v_back = t.v_back_porch;
  }
  const int64_t fields = interlaced ? 2 : 1;
  out->h_total = int64_t{t.h_active} + t.h_front_porch + t.h_sync + t.h_back_porch;
  out->v_total = int64_t{t.v_active} + fields * (int64_t{out->v_front} + out->v_sync + out->v_back);
  if (out->h_total > largest_mode_value) {
    return format_refusal{"horizontal total", static_cast<double>(out->h_total)};
  }
  if (out->v_total > largest_mode_value) {
    return format_refusal{"vertical total", static_cast<double>(out->v_total)};
  }
  // Read with %d: a whole number of Hz within int, and at least a kHz.
  const double clock = t.pixel_clock;
  if (!(clock >= 1000.0) || !(clock <= 2147483647.0)) {
    return format_refusal{"pixel clock", clock};
  }
  out->clock_hz = static_cast<int32_t>(clock);
  if (static_cast<double>(out->clock_hz) != clock) {
    return format_refusal{"pixel clock with a fraction of a hertz", clock};
  }
  out->clock_khz = out->clock_hz / 1000;
  out->tube_v_total = tube_frame_lines(out->v_total, interlaced);
  // Both figures from the same whole pixels a second, divided once: the
  // kHz asked, or what the output makes of them where it divides a parent
  // clock.
  const double made = t.made_clock > 0.0 ? t.made_clock : static_cast<double>(out->clock_khz * 1000);
  const double fields_pixels = made * static_cast<double>(fields);
  const auto h_total = static_cast<double>(out->h_total);
  out->refresh = fields_pixels / (h_total * static_cast<double>(out->tube_v_total));
  out->mode_refresh = fields_pixels / (h_total * static_cast<double>(out->v_total));
  return format_refusal{nullptr, 0};
}

int64_t tube_frame_lines(int64_t v_total, bool interlaced) {
  return interlaced ? 2 * (v_total / 2) + 1 : v_total;
}

format_refusal format_retroarch(const display_timing& t, format_bytes* out) {
  out->size = 0;
  retroarch_mode m{};
  const format_refusal refused = make_retroarch_mode(t, &m);
  if (refused.what != nullptr) {
    return refused;
  }
  // The refresh is at most 2^31 x 2 / 4, so it rounds within long.
  const long whole_refresh = std::lround(m.refresh);
  const bool interlaced = t.interlaced != 0;
  const double line_rate_khz =
      (t.made_clock > 0.0 ? t.made_clock / 1000.0 : static_cast<double>(m.clock_khz)) /
      static_cast<double>(m.h_total);
  // The tube's lines first; the mode's own count where the fields differ.
  char mode_lines[48] = "";
  if (m.tube_v_total != m.v_total) {
    std::snprintf(mode_lines, sizeof mode_lines, " on the tube (a mode of %lld)",
                  static_cast<long long>(m.v_total));
  }
  const bool ok =
      append_text(out,
                  "# RetroArch sets this mode itself under KMS, in fullscreen: %dx%d %s, "
                  "%lld lines%s, %.3f kHz, %.6f Hz%s\n",
                  t.h_active, t.v_active, interlaced ? "interlaced" : "progressive",
                  static_cast<long long>(m.tube_v_total), mode_lines, line_rate_khz, m.refresh,
                  interlaced ? " in fields" : "") &&
      append_text(out,
                  "crt_switch_timings = \"%d %d %d %d %d %d %d %d %d %d 0 0 0 %ld %d %d 1\"\n"
                  "crt_switch_resolution = \"0\"\n"
                  "video_refresh_rate = \"%.6f\"\n"
                  "video_fullscreen = \"true\"\n"
                  "custom_viewport_width = \"%d\"\n"
                  "custom_viewport_height = \"%d\"\n"
                  "custom_viewport_x = \"0\"\n"
                  "custom_viewport_y = \"0\"\n"
                  "video_scale_integer = \"false\"\n"
                  "aspect_ratio_index = \"23\"\n",
                  t.h_active, t.h_sync_positive != 0 ? 0 : 1, t.h_front_porch, t.h_sync,
                  t.h_back_porch, t.v_active, t.v_sync_positive != 0 ? 0 : 1, m.v_front, m.v_sync,
                  m.v_back, whole_refresh, interlaced ? 1 : 0, m.clock_hz, m.refresh, t.h_active,
                  t.v_active);
  return ok ? format_refusal{nullptr, 0} : format_refusal{"a line", 0};
}
