#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

#include "fit_checker.h"
#include "fit_requests.h"
#include "timing/fit.h"
#include "timing/monitor_range.h"

// A floor under the fit: wherever a timing that keeps every rule exists,
// as the rule checker's own brute-force search finds apart from the
// fitter, the fit gives a timing within the tolerance (status 0, fitted).
// It says nothing of which timing the fit prefers, only that it finds one.

namespace {

monitor_spec tube_named(const char* name) {
  monitor_spec tube{};
  char error[160] = "";
  EXPECT_TRUE(parse_monitor(name, &tube, error, sizeof error)) << name << ": " << error;
  return tube;
}

std::string shown(const display_timing& t) {
  char text[200];
  std::snprintf(text, sizeof text, "%d %d %d %d %d / %d %d %d %d %d%s at %.0f Hz",
                t.h_active, t.h_front_porch, t.h_sync, t.h_back_porch, t.h_total, t.v_active,
                t.v_front_porch, t.v_sync, t.v_back_porch, t.v_total,
                t.interlaced != 0 ? " interlaced" : "", t.pixel_clock);
  return text;
}

// The search itself, on cases worked by hand. generic_15 takes 15625-15750
// Hz lines at 59.7-60.3 Hz (60 Hz within 0.5%), so 240 lines at 60 Hz have
// totals of 15625 / 60.3 = 259.1 to 15750 / 59.7 = 263.8 lines: 262 at
// 15720 Hz is one. A 1920-pixel line with the range's 14.7 us of blanking
// at 0.25 of 63.6 us is 2560 pixels, a 40243200 Hz clock (15.9 us of
// blanking, within 0.9-1.25 of 14.7), split 80, 189 and 371 pixels (each
// within half to twice 2, 4.7 and 8 us); its 22 blank lines last 1.40 ms,
// above 0.9 of 1.28, and 2, 3 and 17 of them centre the picture (2 lines
// in front less the range's 0.064 ms, 1.006 lines, and 20 behind less its
// 1.216 ms, 19.116 lines, differ by 0.11). 280 lines need a total of 283
// or more, above 263.8: none.
TEST(fit_floor, the_search_finds_what_exists_by_hand) {
  const monitor_range generic = tube_named("generic_15").ranges[0];
  display_timing t{};
  t.h_active = 1920;
  t.h_front_porch = 80;
  t.h_sync = 189;
  t.h_back_porch = 371;
  t.h_total = 2560;
  t.v_active = 240;
  t.v_front_porch = 2;
  t.v_sync = 3;
  t.v_back_porch = 17;
  t.v_total = 262;
  t.pixel_clock = 40243200;
  t.frame_rate = 40243200.0 / 2560 / 262;
  EXPECT_EQ(fit_check::broken_rule(t, 320, 240, 0, false, clock_model::exact, 1, generic), "");
  display_timing found{};
  for (const clock_model model : {clock_model::legacy, clock_model::pi4_hdmi,
                                  clock_model::exact}) {
    EXPECT_TRUE(fit_check::timing_exists(320, 240, 1920, 240, false, 60.0, 0.005, model,
                                         generic, &found));
    EXPECT_FALSE(fit_check::timing_exists(320, 280, 1920, 280, false, 60.0, 0.005, model,
                                          generic, &found));
  }
}

// Beside the real screens: a vertical one, a few more line counts (scaled,
// kept, interlaced, and more than any 15 kHz tube shows), and
// refreshes just outside common ranges, which only the tolerance can fit:
// 50.4 Hz is 0.3% above pal's 50.25, 65.2 Hz 0.3% above 65, 49.3 Hz 0.4%
// below 49.5, 60.4 Hz 0.27% above ntsc's 60.2397.
const game_screen more_screens[] = {
    {224, 288, 60.606061}, {320, 256, 50.0}, {512, 384, 60.0}, {640, 400, 70.0},
    {256, 224, 50.4},      {320, 240, 65.2}, {320, 240, 49.3}, {640, 480, 60.4},
};

// Whether some timing the fit may give exists on the range, and which:
// the game's own lines, progressive up to the progressive maximum and
// interlaced above it, within the tolerance; or the smallest whole
// multiple of them inside either scan's limits at the target itself
// (within 2 ppm); each at the widened width or the game's own.
bool some_timing_exists(const game_screen& g, const monitor_range& m, clock_model model,
                        display_timing* found) {
  const double target = fit_check::target_of(g.refresh, m);
  // Kept off the edge of the tolerance, where the fit's own rounding may
  // decide either way.
  const double tolerance = 0.005 * 0.99;
  const double exact = 2e-6 * 0.99;
  for (const int32_t width : {fit_check::auto_width(g.w, model), g.w}) {
    const bool kept_interlaced = g.h > m.progressive_max;
    const int kept_most = kept_interlaced ? m.interlaced_max : m.progressive_max;
    if (g.h <= kept_most && fit_check::timing_exists(g.w, g.h, width, g.h, kept_interlaced,
                                                     target, tolerance, model, m, found)) {
      return true;
    }
    for (const bool interlaced : {false, true}) {
      const int min = interlaced ? m.interlaced_min : m.progressive_min;
      const int max = interlaced ? m.interlaced_max : m.progressive_max;
      int32_t k = 1;
      while (k * g.h < min) ++k;
      if (max > 0 && k * g.h <= max &&
          fit_check::timing_exists(g.w, g.h, width, k * g.h, interlaced, target, exact, model, m,
                                   found)) {
        return true;
      }
    }
  }
  return false;
}

TEST(fit_floor, every_mode_that_has_a_timing_is_fitted) {
  std::vector<game_screen> screens(std::begin(real_screens), std::end(real_screens));
  screens.insert(screens.end(), std::begin(more_screens), std::end(more_screens));
  int fitted = 0;
  int without = 0;
  for (int p = 0; p < monitor_preset_count; ++p) {
    const monitor_spec tube = tube_named(monitor_presets[p].name);
    for (const clock_model model :
         {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact}) {
      for (const game_screen& g : screens) {
        const fit_result f = fit_timing(request_of(g.w, g.h, g.refresh, model), tube);
        if (f.status == fit_status::fitted) {
          ++fitted;
          continue;
        }
        ++without;
        for (int i = 0; i < tube.range_count; ++i) {
          display_timing found{};
          EXPECT_FALSE(some_timing_exists(g, tube.ranges[i], model, &found))
              << tube.name << " range " << i + 1 << ", " << clock_model_name(model) << ": "
              << g.w << "x" << g.h << "@" << g.refresh << " has " << shown(found)
              << ", but the fit says: " << f.reason;
        }
      }
    }
  }
  std::printf("floor: %d modes fitted, %d without a timing within the tolerance\n", fitted,
              without);
}

}  // namespace
