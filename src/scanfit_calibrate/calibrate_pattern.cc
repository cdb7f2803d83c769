/*
 * Draws the test pattern for a fitted mode, with a caption giving the mode and its geometry. The
 * caption is formatted first, and nothing is drawn if that fails.
 */
#include "scanfit_calibrate/calibrate_pattern.h"

#include <cstdio>

#include "timing/test_pattern.h"

size_t pattern_caption(const fit_result& f, const picture_geometry& g, char* out, size_t size) {
  char geometry[48];
  if (format_geometry(g, geometry, sizeof geometry) == 0) return 0;
  const display_timing& t = f.timing;
  const int n = std::snprintf(out, size, "%dx%d%s %.6f Hz %.3f kHz %s", f.game_width,
                              f.game_height, t.interlaced != 0 ? "i" : "", t.frame_rate,
                              f.line_rate_hz / 1000.0, geometry);
  // A cut caption counts as failure, since n is the length the full text needs.
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}

bool draw_mode_pattern(const fit_result& f, const picture_geometry& g, uint8_t* pixels) {
  char caption[96];
  // The caption lives on this stack frame, so the request pointing to it is valid only during this
  // call.
  if (pattern_caption(f, g, caption, sizeof caption) == 0) return false;
  // A tube's picture is 4:3 whatever the mode's pixels.
  const pattern_request request{f.timing.h_active, f.timing.v_active, f.game_width, f.game_height,
                          4.0 / 3.0, caption};
  return draw_test_pattern(request, pixels);
}
