#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fit_checker.h"
#include "timing/fit.h"

// Fitting a game's mode to a monitor. The worked cases are derived by hand
// from the rules (see each row); the sweep checks every fitted timing with
// the independent checker and, for the free clocks, looks for an exact fit
// by brute force wherever the fitter found none.

namespace {

monitor_range monitor_named(const char* name) {
  monitor_spec spec{};
  char error[160];
  EXPECT_TRUE(parse_monitor(name, &spec, error, sizeof error)) << error;
  return spec.ranges[0];
}

fit_request request_of(int32_t w, int32_t h, double refresh, clock_model model) {
  fit_request r{};
  r.width = w;
  r.height = h;
  r.refresh = refresh;
  r.clock = model;
  r.clock_step = 1;
  r.tolerance = 0.005;
  return r;
}

struct worked {
  const char* what;
  const char* monitor;
  fit_request request;
  fit_status status;
  // h active, front, sync, back, total; v active, front, sync, back, total
  int32_t values[10];
  double clock;
  double refresh;
  bool superres;
};

TEST(fit, worked_cases) {
  const worked rows[] = {
      // Neo-Geo: 15625 / 59.185606 = 264.0000 lines, so the fewest lines,
      // 264, need a line rate of 15624.99998 Hz, a hair under the minimum:
      // the clock is raised to exactly 15625 Hz a line (+0.01 ppm). At 320
      // pixels the nominal total 320 / (1 - 14.7 us x 15625) = 415.4 needs
      // 6.5 MHz, which the legacy clocks lack; the nearest they reach is
      // 6.4 MHz / (408 x 265) = 59.19349 Hz, 133 ppm off. The widened width
      // is 6 x 320 = 1920, which reaches it: 1920 / 0.7703125 = 2492.5, so
      // 2492, at 2492 x 15625 = 38,937,500 Hz. Blanking 572 px = 14.690 us
      // (scale 0.99935): 78, 183, 311. Vertically the monitor's 0.064,
      // 0.192 and 1.024 ms at 15625 Hz are 1, 3 and 16 lines; the other 20
      // of the 40 blank lines split 10 and 10: 11 in front, 3, 26 behind.
      {"neo-geo on generic_15", "generic_15",
       request_of(320, 224, 59.185606, clock_model::legacy), fit_status::fitted,
       {1920, 78, 183, 311, 2492, 224, 11, 3, 26, 264}, 38937500, 38937500.0 / (2492.0 * 264),
       true},
      // The same with --native: 6.4 MHz, 408 x 265 (a line rate of
      // 15686.3 Hz); 88 px of blanking = 13.75 us (scale 0.93537): 12, 28,
      // 48. The monitor's porches are still 1, 3 and 16 lines (1.004,
      // 3.012, 16.063); 21 spare lines: 10 in front, 11 behind.
      {"neo-geo native", "generic_15",
       [] {
         fit_request r = request_of(320, 224, 59.185606, clock_model::legacy);
         r.native = true;
         return r;
       }(),
       fit_status::fitted, {320, 12, 28, 48, 408, 224, 11, 3, 27, 265}, 6400000,
       6400000.0 / (408.0 * 265), false},
      // 60 Hz, free clocks: 15625 / 60 = 260.4, so 261 lines at 15660 Hz;
      // 320 / (1 - 14.7 us x 15660) = 415.7, so 416; 60 x 416 x 261 =
      // 6,514,560 Hz. 96 px = 14.736 us: 13, 31, 52. 21 blank lines, the
      // monitor's 1, 3 and 16 (1.002, 3.007, 16.036) and one spare, behind.
      {"320x240 exact clocks", "generic_15", request_of(320, 240, 60.0, clock_model::exact),
       fit_status::fitted, {320, 13, 31, 52, 416, 240, 1, 3, 17, 261}, 6514560, 60.0, false},
      // Shifted by 5: the front porch gives 5 to the back porch.
      {"320x240 shifted", "generic_15",
       [] {
         fit_request r = request_of(320, 240, 60.0, clock_model::exact);
         r.shift = 5;
         return r;
       }(),
       fit_status::fitted, {320, 8, 31, 57, 416, 240, 1, 3, 17, 261}, 6514560, 60.0, false},
      // 30 Hz becomes 60 Hz; 480 lines are interlaced, in odd totals of
      // 60 x V / 2 Hz a line from 15625: V = 521 at 15630 Hz, each field
      // 20.5 blank lines = 1.312 ms (at least 1.152). 640 pixels need about
      // 13 MHz, no legacy clock; 1920 / (1 - 14.7 us x 15630) = 2492.7, so
      // 2493 and 60 x 2493 x 521 / 2 = 38,965,590 Hz. Vertical frame values
      // are two fields: 2 x 1, 2 x 3, and 41 - 8 = 33.
      {"640x480 at 30 Hz", "generic_15", request_of(640, 480, 30.0, clock_model::legacy),
       fit_status::fitted, {1920, 78, 183, 312, 2493, 480, 2, 6, 33, 521}, 38965590, 60.0, true},
      // 75 Hz has no multiple inside 49.5-65 Hz: the nearest refresh is
      // sought. 240 lines need 0.9 x 1.28 ms of blanking, 18 lines at
      // 15625 Hz, so 258 lines reach only 15625 / 258 = 60.56 Hz; 259 lines
      // take 15750 Hz (19 lines last 1.206 ms) and give 60.81 Hz, the
      // highest. 320 / (1 - 14.7 us x 15750) = 416.4, so 416 at 6,552,000 Hz.
      // 19 blank lines are one short of the monitor's 1, 3 and 16: the
      // front porch would lose it, but keeps its one line, so the back
      // porch has 15.
      {"75 Hz has no multiple", "generic_15", request_of(320, 240, 75.0, clock_model::exact),
       fit_status::off_target, {320, 13, 31, 52, 416, 240, 1, 3, 15, 259}, 6552000,
       6552000.0 / (416.0 * 259), false},
  };
  for (const worked& r : rows) {
    SCOPED_TRACE(r.what);
    const monitor_range m = monitor_named(r.monitor);
    const fit_result f = fit_range(r.request, m);
    ASSERT_EQ(f.status, r.status) << f.reason;
    const display_timing& t = f.timing;
    const int32_t got[10] = {t.h_active, t.h_front_porch, t.h_sync, t.h_back_porch, t.h_total,
                             t.v_active, t.v_front_porch, t.v_sync, t.v_back_porch, t.v_total};
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(got[i], r.values[i]) << "value " << i;
    }
    EXPECT_EQ(t.pixel_clock, r.clock);
    EXPECT_NEAR(t.frame_rate, r.refresh, 1e-9);
    EXPECT_EQ(f.superres, r.superres);
    EXPECT_EQ(fit_check::broken_rule(t, f.game_width, f.game_height, r.request.shift,
                                     r.request.native, r.request.clock, 1, m),
              "");
  }
}

TEST(fit, says_why_the_width_became_1920) {
  const fit_result f =
      fit_range(request_of(320, 224, 59.185606, clock_model::legacy), monitor_named("generic_15"));
  EXPECT_STREQ(f.reason,
               "at 320 pixels the nearest refresh is 59.193489 Hz, +133.2 ppm from the target "
               "(6.400000 MHz)");
  const fit_result g =
      fit_range(request_of(640, 480, 30.0, clock_model::legacy), monitor_named("generic_15"));
  EXPECT_STREQ(g.reason, "no legacy clock meets the monitor's rules at 640 pixels");
  EXPECT_EQ(g.multiple, 2);
  EXPECT_EQ(g.target_hz, 60.0);
}

TEST(fit, rotates_and_keeps_pi4_values_even) {
  // pacman is 224 x 288 upright: rotated, 288 wide and 224 high.
  fit_request r = request_of(224, 288, 60.606061, clock_model::exact);
  r.rotate = true;
  const monitor_range m = monitor_named("generic_15");
  const fit_result f = fit_range(r, m);
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  EXPECT_EQ(f.timing.h_active, 288);
  EXPECT_EQ(f.timing.v_active, 224);
  EXPECT_LE(std::fabs(f.deviation), exact_deviation);

  // A Pi 4's HDMI: no clock below 25 MHz, so widened to 6 x 321 = 1926,
  // every value even; an odd shift would make two of them odd.
  fit_request p = request_of(321, 240, 60.0, clock_model::pi4_hdmi);
  const fit_result g = fit_range(p, m);
  ASSERT_EQ(g.status, fit_status::fitted) << g.reason;
  EXPECT_EQ(g.timing.h_active, 1926);
  EXPECT_EQ(fit_check::broken_rule(g.timing, 321, 240, 0, false, p.clock, 1, m), "");
  p.shift = 3;
  EXPECT_EQ(fit_range(p, m).status, fit_status::refused);
}

TEST(fit, refuses_what_cannot_be_fitted) {
  const monitor_range generic = monitor_named("generic_15");
  struct row {
    const char* what;
    const char* monitor;
    fit_request request;
    fit_status status;
    const char* reason;
  };
  fit_request shifted = request_of(320, 240, 60.0, clock_model::exact);
  shifted.shift = 13;  // the front porch is 13
  fit_request back = shifted;
  back.shift = -52;  // the back porch is 52
  const row rows[] = {
      {"too many lines", "generic_15", request_of(320, 600, 60.0, clock_model::legacy),
       fit_status::no_timing, "600 active lines are more than the monitor's 576 interlaced lines"},
      {"no interlace", "arcade_31", request_of(640, 513, 60.0, clock_model::legacy),
       fit_status::no_timing,
       "513 active lines are more than the monitor's 512 progressive lines, and it takes no "
       "interlace"},
      {"front porch", "generic_15", shifted, fit_status::refused,
       "shift 13 leaves the front porch at 0 pixels"},
      {"back porch", "generic_15", back, fit_status::refused,
       "shift -52 leaves the back porch at 0 pixels"},
      {"no width", "generic_15", request_of(0, 240, 60.0, clock_model::legacy),
       fit_status::refused, "0 x 240 is not a size that can be fitted"},
      {"no refresh", "generic_15", request_of(320, 240, 0.0, clock_model::legacy),
       fit_status::refused, "refresh 0 Hz is outside 1-1000 Hz"},
      {"NaN", "generic_15", request_of(320, 240, NAN, clock_model::legacy), fit_status::refused,
       "refresh nan Hz is outside 1-1000 Hz"},
      // Below one frame a second, and the denormals that once made the
      // multiple of the refresh infinite.
      {"half a hertz", "generic_15", request_of(320, 240, 0.5, clock_model::legacy),
       fit_status::refused, "refresh 0.5 Hz is outside 1-1000 Hz"},
      {"denormal", "generic_15", request_of(320, 240, 1e-320, clock_model::legacy),
       fit_status::refused, "refresh 9.99989e-321 Hz is outside 1-1000 Hz"},
      {"least double", "generic_15", request_of(320, 240, 4.9e-324, clock_model::legacy),
       fit_status::refused, "refresh 4.94066e-324 Hz is outside 1-1000 Hz"},
      {"too fast", "generic_15", request_of(320, 240, 1000.001, clock_model::legacy),
       fit_status::refused, "refresh 1000 Hz is outside 1-1000 Hz"},
  };
  for (const row& r : rows) {
    const fit_result f = fit_range(r.request, monitor_named(r.monitor));
    EXPECT_EQ(f.status, r.status) << r.what;
    EXPECT_STREQ(f.reason, r.reason) << r.what;
  }
  (void)generic;
}

// Whether some timing of this width meets every rule within 2 ppm of the
// target, by brute force over the totals: for each vertical total whose
// line rate can be in range, every horizontal total, and the clocks around
// the ideal one and at the line-rate bounds. A split of the blanking exists
// when each interval's range of whole pixels (half to twice its time, at
// least one, even for a Pi 4) is not empty and the ranges can add up to it.
bool exact_exists(int32_t w, int32_t h, bool interlaced, double target, clock_model model,
                  const monitor_range& m) {
  const double fields = interlaced ? 2.0 : 1.0;
  const bool even = model == clock_model::pi4_hdmi;
  if (even && w % 2 != 0) return false;
  const double b = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  const double vb = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * 1e-3;
  const double times[3] = {m.h_front_us * 1e-6, m.h_sync_us * 1e-6, m.h_back_us * 1e-6};
  for (int32_t v = h + 3; v <= fields * m.h_max_hz / target + 1; ++v) {
    if (interlaced && v % 2 == 0) continue;
    // Below a blanking of 0.8 times the monitor's nothing can fit.
    const double share = 0.8 * b * target * v / fields;
    const auto first = static_cast<int32_t>(share < 1.0 ? w / (1.0 - share) : w + 1.0);
    for (int32_t n = first; n <= 4 * w + 100; ++n) {
      if (even && n % 2 != 0) continue;
      const double ideal = target * n * v / fields;
      if ((n - w) / ideal > 1.3 * b) break;
      const double clocks[4] = {std::floor(ideal), std::ceil(ideal), std::ceil(m.h_min_hz * n),
                                std::floor(m.h_max_hz * n)};
      for (const double c : clocks) {
        const double refresh = fields * c / (static_cast<double>(n) * v);
        const double line_rate = c / n;
        if (std::fabs(refresh - target) / target > 2e-6 || !fit_check::made_by(model, c) ||
            line_rate < m.h_min_hz || line_rate > m.h_max_hz || refresh < m.v_min_hz ||
            refresh > m.v_max_hz) {
          continue;
        }
        const double blank = (n - w) / c;
        if (blank < 0.9 * b || blank > 1.25 * b) continue;
        if ((v - h) / fields / line_rate < 0.9 * vb) continue;
        int64_t low = 0;
        int64_t high = 0;
        bool empty = false;
        for (const double t : times) {
          auto lo = static_cast<int64_t>(std::ceil(0.5 * t * c));
          auto hi = static_cast<int64_t>(std::floor(2.0 * t * c));
          lo = lo < 1 ? 1 : lo;
          if (even) {
            lo += lo % 2;
            hi -= hi % 2;
          }
          empty = empty || lo > hi;
          low += lo;
          high += hi;
        }
        if (!empty && low <= n - w && n - w <= high) return true;
      }
    }
  }
  return false;
}

TEST(fit, every_fitted_timing_meets_the_rules_over_a_sweep) {
  const int32_t widths[] = {64, 161, 256, 304, 320, 384, 512, 640, 1023, 1024};
  const int32_t heights[] = {8, 192, 224, 240, 256, 288, 300, 448, 480, 600};
  const double rates[] = {24.0, 25.0, 30.0, 50.0, 53.2, 54.70684, 57.5, 59.185606, 59.637405,
                          60.0, 60.606061, 65.0, 75.0};
  const char* monitors[] = {"generic_15", "arcade_15", "arcade_15ex", "ntsc",
                            "pal",        "arcade_25", "arcade_31"};
  const clock_model models[] = {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact};
  int fits = 0;
  int exact = 0;
  int moved = 0;
  int moved_within = 0;
  int none = 0;
  double worst_moved = 0.0;
  for (const char* name : monitors) {
    const monitor_range m = monitor_named(name);
    for (const clock_model model : models) {
      for (const int32_t w : widths) {
        for (const int32_t h : heights) {
          for (const double rate : rates) {
            for (const int64_t step : {int64_t{1}, int64_t{10000}}) {
              fit_request r = request_of(w, h, rate, model);
              r.clock_step = step;
              const fit_result f = fit_range(r, m);
              const double target = fit_check::target_of(rate, m);
              if (f.status == fit_status::no_timing) {
                ++none;
                // Nothing, and rightly so, where the lines are too many.
                if (h <= (m.interlaced_max > 0 ? m.interlaced_max : m.progressive_max)) {
                  EXPECT_FALSE(step == 1 && model != clock_model::legacy &&
                               exact_exists(fit_check::auto_width(w, model), h,
                                            h > m.progressive_max, target, model, m))
                      << name << " " << w << "x" << h << "@" << rate;
                }
                continue;
              }
              ASSERT_NE(f.status, fit_status::refused) << f.reason;
              ++fits;
              const std::string broken = fit_check::broken_rule(f.timing, w, h, 0, false, model,
                                                                step, m);
              ASSERT_EQ(broken, "") << name << " " << clock_model_name(model) << " " << w << "x"
                                    << h << "@" << rate << " step " << step;
              EXPECT_DOUBLE_EQ(f.target_hz, target);
              const double deviation = (f.timing.frame_rate - target) / target;
              EXPECT_EQ(f.status == fit_status::fitted, std::fabs(deviation) <= 0.005 || f.exact);
              const double limit = step == 1 ? 2e-6 : 20e-6;
              // The smallest whole multiple of the lines inside the
              // progressive limits: when it exists and can reach the target
              // exactly, the fit must have reached it in no more lines.
              int k = 1;
              while (k * h < m.progressive_min) ++k;
              const bool scalable = k * h <= m.progressive_max;
              if (f.exact) {
                EXPECT_LE(std::fabs(deviation), limit);
                ++exact;
                if (scalable && f.timing.interlaced == 0) {
                  EXPECT_LE(f.timing.v_active, k * h) << name << " " << w << "x" << h;
                }
                continue;
              }
              ++moved;
              moved_within += f.status == fit_status::fitted ? 1 : 0;
              worst_moved = std::fmax(worst_moved, std::fabs(deviation));
              // No exact fit was missed where the clocks are free: not of
              // the lines kept, nor of the smallest progressive multiple.
              if (step == 1 && model == clock_model::exact && h % 3 == 0) {
                EXPECT_FALSE(exact_exists(w, h, h > m.progressive_max, target, model, m))
                    << name << " " << w << "x" << h << "@" << rate;
                EXPECT_FALSE(scalable && exact_exists(w, k * h, false, target, model, m))
                    << name << " " << w << "x" << h << "@" << rate << " x " << k;
              }
              if (step == 1 && model != clock_model::legacy && (w + h) % 5 == 0) {
                EXPECT_FALSE(exact_exists(fit_check::auto_width(w, model), h,
                                          h > m.progressive_max, target, model, m))
                    << name << " " << w << "x" << h << "@" << rate << " widened";
              }
            }
          }
        }
      }
    }
  }
  std::printf("sweep: %d timings (%d exact, %d moved: %d within 0.5%%, worst %.2f%%), %d "
              "without a timing\n",
              fits, exact, moved, moved_within, worst_moved * 100.0, none);
}

}  // namespace
