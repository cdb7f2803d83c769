// The picture's size and position set on top of the fit, worked by hand.
#include <gtest/gtest.h>

#include <string>

#include "timing/fit.h"
#include "timing/fit_geometry.h"
#include "timing/monitor_range.h"

namespace {

fit_result fit_sized(double size, int32_t shift) {
  monitor_spec tube{};
  char error[160];
  EXPECT_TRUE(parse_monitor("generic_15", &tube, error, sizeof error)) << error;
  fit_request r{};
  r.width = 320;
  r.height = 224;
  r.refresh = 59.185606;
  r.clock = clock_model::legacy;
  r.clock_step = 1;
  r.tolerance = 0.005;
  r.h_size = size;
  r.shift = shift;
  return fit_timing(r, tube);
}

struct sized_case {
  double size;
  int32_t shift;
  // h front, sync, back, total; the clock
  int32_t h[4];
  double clock;
};

// At 1.0 the Neo-Geo's 320x224 at 59.185606 Hz on generic_15 fits as
// 1920 active of 2492 at 38,937,500 Hz: a line rate of exactly 15625 Hz,
// 264 lines, 11 + 3 + 26 of them blank (see fit_test.cc). A size keeps
// that line rate, so a total of N pixels has a clock of N x 15625 Hz and
// the refresh stays 15625 / 264 = 59.1856061 Hz. Each part of the blanking
// is its share of the monitor's 2.0 + 4.7 + 8.0 = 14.7 us.
TEST(fit_geometry, sizes_and_shift_worked_by_hand) {
  const sized_case cases[] = {
      // Unchanged: the fit's own timing.
      {1.0, 0, {78, 183, 311, 2492}, 38937500},
      // 0.9: 2492 / 0.9 = 2768.9, so 2769 at 43,265,625 Hz; the active
      // time 1920 / 43.265625 = 44.377 us is 0.89996 of 49.310 us. The 849
      // blank pixels: 849 x 2 / 14.7 = 115.5 -> 116, 849 x 4.7 / 14.7 =
      // 271.4 -> 271, and 849 - 116 - 271 = 462.
      {0.9, 0, {116, 271, 462, 2769}, 43265625},
      // 1.1: 2492 / 1.1 = 2265.5, so 2265 at 35,390,625 Hz (the legacy
      // firmware's free clocks start at 31.27 MHz); the active time is
      // 1.10022 of the fit's. 345 blank: 46.9 -> 47, 110.3 -> 110, 188;
      // the front porch is 47 / 35.390625 = 1.328 us, above its least of
      // 1.0 us.
      {1.1, 0, {47, 110, 188, 2265}, 35390625},
      // 0.9 with the picture moved 6 pixels right: 6 from the front porch
      // to the back, the total unchanged.
      {0.9, 6, {110, 271, 468, 2769}, 43265625},
      // 1.0, 6 pixels left.
      {1.0, -6, {84, 183, 305, 2492}, 38937500},
  };
  for (const sized_case& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.shift);
    const fit_result f = fit_sized(c.size, c.shift);
    ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
    const display_timing& t = f.timing;
    EXPECT_EQ(t.h_active, 1920);
    EXPECT_EQ(t.h_front_porch, c.h[0]);
    EXPECT_EQ(t.h_sync, c.h[1]);
    EXPECT_EQ(t.h_back_porch, c.h[2]);
    EXPECT_EQ(t.h_total, c.h[3]);
    EXPECT_EQ(t.pixel_clock, c.clock);
    EXPECT_EQ(t.v_total, 264);
    EXPECT_EQ(t.v_front_porch, 11);
    EXPECT_DOUBLE_EQ(f.line_rate_hz, 15625.0);
    EXPECT_DOUBLE_EQ(t.frame_rate, 15625.0 / 264);
    EXPECT_TRUE(f.exact);
  }
}

TEST(fit_geometry, refused_sizes_name_the_part) {
  const struct {
    double size;
    const char* reason;
  } cases[] = {
      // 1.2: 2492 / 1.2 = 2076.7, so 2077 at 32,453,125 Hz with 157 blank
      // pixels; the front porch 157 x 2 / 14.7 = 21.4 -> 21 lasts
      // 21 / 32.453125 = 0.647 us, under half the monitor's 2.0 us.
      {1.2, "size 1.2 leaves the front porch at 0.647 us, below the monitor's least of 1.000 us"},
      // 1.5: 2492 / 1.5 = 1661.3, a clock of about 25.96 MHz, below the
      // legacy firmware's free clocks and none of its fixed ones.
      {1.5, "size 1.5 needs a clock near 25.958333 MHz, which the output cannot make"},
      {1.6, "size 1.6 is outside 0.5-1.5"},
      {0.4, "size 0.4 is outside 0.5-1.5"},
  };
  for (const auto& c : cases) {
    const fit_result f = fit_sized(c.size, 0);
    EXPECT_EQ(f.status, fit_status::refused);
    EXPECT_EQ(std::string(f.reason), c.reason);
  }
}

}  // namespace
