#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "fit_checker.h"
#include "fit_requests.h"
#include "timing/fit.h"
#include "timing/monitor_check.h"
#include "timing/retroarch.h"
#include "timing/scan_rates.h"

// Fitting a game's mode to a monitor. The worked cases are derived by hand
// from the rules (see each row); the sweep checks every fitted timing with
// the independent checker and, for the free clocks, looks for an exact fit
// by brute force wherever the fitter found none.

namespace {

monitor_range monitor_named(const char* name) {
  monitor_spec tube{};
  char error[160];
  EXPECT_TRUE(parse_monitor(name, &tube, error, sizeof error)) << error;
  return tube.ranges[0];
}

// The fit on a monitor of this one range.
fit_result fit_on_range(const fit_request& request, const monitor_range& m) {
  monitor_spec tube{};
  tube.name = m.name;
  tube.range_count = 1;
  tube.ranges[0] = m;
  return fit_timing(request, tube);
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
    const fit_result f = fit_on_range(r.request, m);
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
      fit_on_range(request_of(320, 224, 59.185606, clock_model::legacy), monitor_named("generic_15"));
  EXPECT_STREQ(f.reason,
               "at 320 pixels the nearest refresh is 59.193489 Hz, +133.2 ppm from the target "
               "(6.400000 MHz)");
  const fit_result g =
      fit_on_range(request_of(640, 480, 30.0, clock_model::legacy), monitor_named("generic_15"));
  EXPECT_STREQ(g.reason, "no legacy clock meets the monitor's rules at 640 pixels");
  EXPECT_EQ(g.multiple, 2);
  EXPECT_EQ(g.target_hz, 60.0);
}

TEST(fit, rotates_and_keeps_pi4_values_even) {
  // pacman is 224 x 288 upright: rotated, 288 wide and 224 high.
  fit_request r = request_of(224, 288, 60.606061, clock_model::exact);
  r.rotate = true;
  const monitor_range m = monitor_named("generic_15");
  const fit_result f = fit_on_range(r, m);
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  EXPECT_EQ(f.timing.h_active, 288);
  EXPECT_EQ(f.timing.v_active, 224);
  EXPECT_LE(std::fabs(f.deviation), exact_deviation);

  // A Pi 4's HDMI: no clock below 25 MHz, so widened to 6 x 321 = 1926,
  // every value even; an odd shift would make two of them odd.
  fit_request p = request_of(321, 240, 60.0, clock_model::pi4_hdmi);
  const fit_result g = fit_on_range(p, m);
  ASSERT_EQ(g.status, fit_status::fitted) << g.reason;
  EXPECT_EQ(g.timing.h_active, 1926);
  EXPECT_EQ(fit_check::broken_rule(g.timing, 321, 240, 0, false, p.clock, 1, m), "");
  p.shift = 3;
  EXPECT_EQ(fit_on_range(p, m).status, fit_status::refused);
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
    const fit_result f = fit_on_range(r.request, monitor_named(r.monitor));
    EXPECT_EQ(f.status, r.status) << r.what;
    EXPECT_STREQ(f.reason, r.reason) << r.what;
  }
  (void)generic;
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
              const fit_result f = fit_on_range(r, m);
              const double target = fit_check::target_of(rate, m);
              if (f.status == fit_status::no_timing) {
                ++none;
                // Nothing, and rightly so, where the lines are too many.
                if (h <= (m.interlaced_max > 0 ? m.interlaced_max : m.progressive_max)) {
                  EXPECT_FALSE(step == 1 && model != clock_model::legacy &&
                               fit_check::exact_exists(fit_check::auto_width(w, model), h,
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
                EXPECT_FALSE(fit_check::exact_exists(w, h, h > m.progressive_max, target, model, m))
                    << name << " " << w << "x" << h << "@" << rate;
                EXPECT_FALSE(scalable && fit_check::exact_exists(w, k * h, false, target, model, m))
                    << name << " " << w << "x" << h << "@" << rate << " x " << k;
              }
              if (step == 1 && model != clock_model::legacy && (w + h) % 5 == 0) {
                EXPECT_FALSE(fit_check::exact_exists(fit_check::auto_width(w, model), h,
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

namespace {

monitor_spec monitor_of(std::initializer_list<const char*> ranges) {
  monitor_spec tube{};
  tube.name = "by hand";
  for (const char* text : ranges) {
    tube.ranges[tube.range_count++] = monitor_named(text);
  }
  return tube;
}

// A range by hand, beyond the bounds the reader keeps ranges within.
monitor_range raw_range(double h_min, double h_max, double v_min, double v_max, double h_time_us,
                        double v_time_ms, int max_lines) {
  monitor_range m{};
  m.name = "by hand";
  m.h_min_hz = h_min;
  m.h_max_hz = h_max;
  m.v_min_hz = v_min;
  m.v_max_hz = v_max;
  m.h_front_us = m.h_sync_us = m.h_back_us = h_time_us;
  m.v_front_ms = m.v_sync_ms = m.v_back_ms = v_time_ms;
  m.progressive_min = 1;
  m.progressive_max = max_lines;
  m.interlaced_min = 1;
  m.interlaced_max = max_lines;
  return m;
}

// The fit ends, within its fixed budget of timings looked at, however
// wild the range: the worst the reader allows (line rates of 1 to 200 kHz,
// refreshes of 1 to 1000 Hz, porch times from a nanosecond to nearly a
// line or a frame, up to 4096 lines), and ranges far beyond those, built
// by hand (a terahertz line rate, porches of a second, 100,000 lines),
// such as once made the fit run for minutes or overflow.
TEST(fit, ends_within_its_budget_on_any_range) {
  const char* wide = "1000-200000, 1-1000, 1.6, 1.6, 1.6, 0.33, 0.33, 0.33, 0, 0, 1, 4096, 1, 4096";
  const char* tight =
      "1000-200000, 1-1000, 0.001, 0.001, 0.001, 0.001, 0.001, 0.001, 0, 0, 1, 4096, 1, 4096";
  const char* lopsided =
      "1000-200000, 1-1000, 0.001, 4.9, 0.001, 0.001, 0.99, 0.001, 0, 0, 1, 4096, 1, 4096";
  monitor_spec beyond{};
  beyond.name = "beyond";
  beyond.range_count = 4;
  beyond.ranges[0] = raw_range(15625, 1e12, 49.5, 65, 4.9, 999, 100000);
  beyond.ranges[1] = raw_range(999999999999, 9999999999999, 1, 99999999999, 4.9, 0.4, 100000);
  beyond.ranges[2] = raw_range(1903400.897, 19034008.972, 15.251, 30.502, 0.001, 1000, 508);
  beyond.ranges[3] = raw_range(1, 1e300, 1e-300, 1e300, 1e-300, 1e300, 100000);
  monitor_spec each[4] = {beyond, beyond, beyond, beyond};
  for (int i = 0; i < 4; ++i) {
    each[i].range_count = 1;
    each[i].ranges[0] = beyond.ranges[i];
  }
  const monitor_spec monitors[] = {
      monitor_of({wide}),
      monitor_of({tight}),
      monitor_of({lopsided}),
      monitor_of({wide, tight, lopsided, wide, tight, lopsided, wide, tight}),
      beyond,
      each[0],
      each[1],
      each[2],
      each[3],
  };
  struct size {
    int32_t w, h;
    double refresh;
  };
  const size sizes[] = {{1, 1, 1.0},     {16384, 16384, 1.0}, {1976, 139, 1.01856},
                        {320, 240, 1.0}, {7, 3, 1000.0},      {640, 480, 60.0},
                        {16384, 1, 999.7}};
  const clock_model models[] = {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact};
  int64_t most = 0;
  for (const monitor_spec& tube : monitors) {
    for (const size& z : sizes) {
      for (const clock_model model : models) {
        for (const int64_t step : {int64_t{1}, int64_t{1000}, int64_t{10000}}) {
          fit_request r = request_of(z.w, z.h, z.refresh, model);
          r.clock_step = step;
          const fit_result f = fit_timing(r, tube);
          ASSERT_NE(f.status, fit_status::refused) << f.reason;
          EXPECT_LE(f.steps, max_fit_steps);
          most = f.steps > most ? f.steps : most;
          if (f.status != fit_status::no_timing) {
            EXPECT_EQ(f.timing.v_active % f.game_height, 0);
            EXPECT_LE(f.timing.h_total, max_h_total);
            EXPECT_LE(f.timing.v_total, max_v_total);
          }
        }
      }
    }
  }
  std::printf("most timings looked at in one fit: %lld of %lld\n", static_cast<long long>(most),
              static_cast<long long>(max_fit_steps));
}

}  // namespace

namespace {

int32_t value_at(const display_timing& t, int i) {
  const int32_t v[10] = {t.h_active, t.h_front_porch, t.h_sync, t.h_back_porch, t.h_total,
                         t.v_active, t.v_front_porch, t.v_sync, t.v_back_porch, t.v_total};
  return v[i];
}

// Whole-line scaling, centring and the pick between ranges, worked by hand
// from the rules: lines times the smallest whole k that lies inside the
// range's progressive limits; the fewest lines that reach the target; the
// spare blank lines split evenly between the porches, the odd one behind
// the sync.
TEST(fit, scales_centres_and_picks_a_range) {
  struct row {
    const char* what;
    monitor_spec monitor;
    fit_request request;
    int range;
    int scale;
    int32_t values[10];
    double clock;
  };
  const row rows[] = {
      // 320x240 at 60 Hz on arcade_31: 400-512 progressive lines, so k = 2
      // and 480 lines. 60 x V in 31400-31500 Hz: V = 524 (31440 Hz) first;
      // the blanking needs 0.9 x 1.43 ms x 31440 = 40.5 lines, 44 are
      // there. 320 pixels want 320 / (1 - 6.6 us x 31440) = 403.8 x 31440 =
      // 12.7 MHz, no legacy clock, and 19.2 MHz leaves 15 us of blanking:
      // widened to 6 x 320 = 1920, total 1920 / 0.792496 = 2422.7, so 2423
      // at 60 x 2423 x 524 = 76,179,120 Hz. Blanking 503 px = 6.6029 us
      // (scale 1.00044): 71.6 -> 72, 287.3 -> 287, 144 behind. The
      // monitor's 0.349, 0.064 and 1.017 ms are 10.97, 2.01 and 31.97
      // lines: 11, 2, 32, one more than the 44 there, so the front porch
      // gives it up: 10, 2, 32.
      {"320x240 on arcade_31", monitor_of({"arcade_31"}),
       request_of(320, 240, 60.0, clock_model::legacy), 0, 2,
       {1920, 72, 287, 144, 2423, 480, 10, 2, 32, 524}, 76179120},
      // 256x224 at 60 Hz on generic_15: 224 lines are inside 192-288. V =
      // 261 (15625 / 60 = 260.4) at 15660 Hz. 256 pixels want 5.2 MHz; 4.8
      // MHz leaves 10.4 us of blanking, 6.4 MHz 23.8 us, both outside
      // 13.2-18.4 us: widened to 8 x 256 = 2048, total 2048 / 0.769798 =
      // 2660.4, so 2660 at 60 x 2660 x 261 = 41,655,600 Hz. Blanking 612 px
      // = 14.692 us (scale 0.99945): 83.3 -> 83, 195.7 -> 196, 333. The
      // monitor's porches are 1, 3 and 16 lines (1.002, 3.007, 16.036);
      // 37 blank lines leave 17 spare: 8 in front, 9 behind, so 9, 3, 25.
      {"256x224 on generic_15", monitor_of({"generic_15"}),
       request_of(256, 224, 60.0, clock_model::legacy), 0, 1,
       {2048, 83, 196, 333, 2660, 224, 9, 3, 25, 261}, 41655600},
      // 512x384 at 60 Hz on a 15/25/31 kHz monitor: no whole multiple of
      // 384 lies inside 192-288 or 448-576 (15 kHz) or 400-512 (31 kHz);
      // 384 is inside 384-400 at 25 kHz, its single 24960 Hz meaning
      // 24835.2-25084.8 Hz. V = 414 (24840 Hz); 30 blank lines against
      // the 28.6 needed. 512 pixels want 639 x 24840 = 15.9 MHz, and 19.2
      // MHz leaves 13.5 us of blanking, more than 1.25 x 8 us: widened to
      // 4 x 512 = 2048, total 2048 / 0.80128 = 2555.9, so 2556 at
      // 60 x 2556 x 414 = 63,491,040 Hz. Blanking 508 px = 8.0011 us:
      // 50.8 -> 51, 254.0 -> 254, 203. The monitor's 0.08, 0.2 and 1 ms
      // are 2, 5 and 25 lines (1.99, 4.97, 24.84), two more than the 30
      // there, one from each porch: 1, 5, 24.
      {"512x384 on a tri-sync monitor", monitor_of({"arcade_15", "arcade_25", "arcade_31"}),
       request_of(512, 384, 60.0, clock_model::legacy), 1, 1,
       {2048, 51, 254, 203, 2556, 384, 1, 5, 24, 414}, 63491040},
      // 320x240 at 60 Hz on the same monitor: 240 lines at 15 kHz (k = 1)
      // come before 480 at 31 kHz (k = 2). V = 261 at 15660 Hz; widened to
      // 6 x 320 = 1920, total 1920 / 0.769798 = 2494.2, so 2494 at
      // 60 x 2494 x 261 = 39,056,040 Hz. Blanking 574 px = 14.6968 us
      // (scale 0.99978): 78.1 -> 78, 183.5 -> 184, 312. 21 blank lines:
      // the monitor's 1, 3, 16 and one spare, behind the sync.
      {"320x240 on a tri-sync monitor", monitor_of({"arcade_15", "arcade_25", "arcade_31"}),
       request_of(320, 240, 60.0, clock_model::legacy), 0, 1,
       {1920, 78, 184, 312, 2494, 240, 1, 3, 17, 261}, 39056040},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const fit_result f = fit_timing(r.request, r.monitor);
    ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
    EXPECT_TRUE(f.exact);
    EXPECT_EQ(f.range, r.range);
    EXPECT_EQ(f.scale, r.scale);
    for (int i = 0; i < 10; ++i) {
      EXPECT_EQ(value_at(f.timing, i), r.values[i]) << "value " << i;
    }
    EXPECT_EQ(f.timing.pixel_clock, r.clock);
    EXPECT_STREQ(f.scale_note, "");
    EXPECT_EQ(fit_check::broken_rule(f.timing, r.request.width, r.request.height, 0, false,
                                     r.request.clock, 1, r.monitor.ranges[f.range]),
              "");
  }
}

// --v-shift moves the centred picture of 256x224 on generic_15 (front
// porch 9, back porch 25, worked above) by whole lines: 8 down leaves one
// line in front; 9 down or 25 up would leave none, and is refused. The
// interlaced 640x480 at 30 Hz has 1 and 16.5 lines a field (2 and 33 in
// the frame): one line down is refused, 15 up leaves 16 and 3 (32, 6).
TEST(fit, shifts_the_picture_by_whole_lines_or_refuses) {
  struct row {
    int32_t w, h;
    double refresh;
    int32_t shift;
    fit_status status;
    int32_t front, back;
    const char* reason;
  };
  const row rows[] = {
      {256, 224, 60.0, 8, fit_status::fitted, 1, 33, ""},
      {256, 224, 60.0, -24, fit_status::fitted, 33, 1, ""},
      {256, 224, 60.0, 9, fit_status::refused, 0, 0,
       "vertical shift 9 leaves the front porch at 0 lines a field"},
      {256, 224, 60.0, -25, fit_status::refused, 0, 0,
       "vertical shift -25 leaves the back porch at 0 lines a field"},
      {640, 480, 30.0, 1, fit_status::refused, 0, 0,
       "vertical shift 1 leaves the front porch at 0 lines a field"},
      {640, 480, 30.0, -15, fit_status::fitted, 32, 3, ""},
      // 16 up leaves 33 - 2 x 16 = 1 frame line behind, under one a field:
      // said as 16 (33 / 2, the half line dropped) - 16 = 0.
      {640, 480, 30.0, -16, fit_status::refused, 0, 0,
       "vertical shift -16 leaves the back porch at 0 lines a field"},
  };
  const monitor_range m = monitor_named("generic_15");
  for (const row& r : rows) {
    fit_request q = request_of(r.w, r.h, r.refresh, clock_model::legacy);
    q.v_shift = r.shift;
    const fit_result f = fit_on_range(q, m);
    SCOPED_TRACE(r.shift);
    ASSERT_EQ(f.status, r.status) << f.reason;
    if (r.status == fit_status::fitted) {
      EXPECT_EQ(f.timing.v_front_porch, r.front);
      EXPECT_EQ(f.timing.v_back_porch, r.back);
    } else {
      EXPECT_STREQ(f.reason, r.reason);
    }
  }
}

// Where no whole multiple lies inside the limits, the game's own lines
// stay and a note says why; --no-scale keeps them anyway; a fixed width
// that the game's does not divide says so.
TEST(fit, keeps_the_lines_it_cannot_scale_and_says_why) {
  const monitor_range generic = monitor_named("generic_15");
  // 384 lines: above 288, and 768 is above 576.
  const fit_result f =
      fit_on_range(request_of(496, 384, 57.52416, clock_model::legacy), generic);
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  EXPECT_EQ(f.timing.v_active, 384);
  EXPECT_EQ(f.timing.interlaced, 1);
  EXPECT_STREQ(f.scale_note,
               "the game's 384 lines are kept: no whole multiple of them lies inside 192-288 "
               "progressive or 448-576 interlaced lines");

  fit_request kept = request_of(320, 240, 60.0, clock_model::legacy);
  kept.no_scale = true;
  const fit_result g = fit_on_range(kept, monitor_named("arcade_31"));
  ASSERT_EQ(g.status, fit_status::fitted) << g.reason;
  EXPECT_EQ(g.timing.v_active, 240);
  EXPECT_EQ(g.scale, 1);
  EXPECT_STREQ(g.scale_note, "");

  // 1920 / 256 = 7.5; 2048 is 8 x 256 and says nothing.
  fit_request fixed = request_of(256, 224, 60.0, clock_model::legacy);
  fixed.super_width = 1920;
  const fit_result h = fit_on_range(fixed, generic);
  ASSERT_EQ(h.status, fit_status::fitted) << h.reason;
  EXPECT_EQ(h.timing.h_active, 1920);
  EXPECT_STREQ(h.width_note,
               "1920 is not a whole multiple of the game's 256 pixels: its columns are 7 or 8 "
               "pixels wide");
  fixed.super_width = 2048;
  EXPECT_STREQ(fit_on_range(fixed, generic).width_note, "");
}

// The sync polarities are the range's: negative on generic_15, positive
// on every range of m3129.
TEST(fit, takes_the_ranges_sync_polarities) {
  const fit_request r = request_of(320, 240, 60.0, clock_model::legacy);
  const fit_result negative = fit_on_range(r, monitor_named("generic_15"));
  EXPECT_EQ(negative.timing.h_sync_positive, 0);
  EXPECT_EQ(negative.timing.v_sync_positive, 0);
  monitor_spec m3129{};
  char error[160];
  ASSERT_TRUE(parse_monitor("m3129", &m3129, error, sizeof error)) << error;
  for (const int32_t h : {240, 384, 480}) {
    const fit_result positive = fit_timing(request_of(320, h, 60.0, clock_model::legacy), m3129);
    ASSERT_EQ(positive.status, fit_status::fitted) << h << ": " << positive.reason;
    EXPECT_EQ(positive.timing.h_sync_positive, 1) << h;
    EXPECT_EQ(positive.timing.v_sync_positive, 1) << h;
  }
}

}  // namespace

namespace {

// Each stack's limits, as the kernel's drivers set them: HDMI from 25 MHz
// with even values, up to 162 MHz on a Pi 0-3 and 600 MHz on a Pi 4 or 5;
// DPI without interlace but on a Pi 5.
TEST(fit, keeps_to_each_stacks_limits) {
  struct row {
    fit_stack stack;
    pi_board board;
    clock_model clock;
    double max_clock;
    bool interlace;
  };
  const row rows[] = {
      {fit_stack::legacy, pi_board::pi0_3, clock_model::legacy, 0.0, true},
      {fit_stack::kms_hdmi, pi_board::pi0_3, clock_model::pi4_hdmi, 162e6, true},
      {fit_stack::kms_hdmi, pi_board::pi4, clock_model::pi4_hdmi, 600e6, true},
      {fit_stack::kms_hdmi, pi_board::pi5, clock_model::pi4_hdmi, 600e6, true},
      {fit_stack::kms_dpi, pi_board::pi0_3, clock_model::pi0_3_dpi, 0.0, false},
      {fit_stack::kms_dpi, pi_board::pi4, clock_model::pi4_dpi, 0.0, false},
      {fit_stack::kms_dpi, pi_board::pi5, clock_model::exact, 0.0, true},
  };
  for (const row& r : rows) {
    const stack_limits l = limits_of(r.stack, r.board);
    SCOPED_TRACE(fit_stack_name(r.stack));
    EXPECT_EQ(l.clock, r.clock);
    EXPECT_EQ(l.max_clock_hz, r.max_clock);
    EXPECT_EQ(l.interlace, r.interlace);
  }

  // 640x480 at 30 Hz on generic_15 is interlaced or nothing.
  const monitor_range generic = monitor_named("generic_15");
  const fit_request tall = request_of(640, 480, 30.0, clock_model::legacy);
  const fit_result dpi = fit_on_range(on_stack(tall, fit_stack::kms_dpi, pi_board::pi4), generic);
  EXPECT_EQ(dpi.status, fit_status::no_timing);
  EXPECT_STREQ(dpi.reason,
               "480 active lines are more than the monitor's 288 progressive lines, and the stack "
               "takes no interlace");
  const fit_result pi5 = fit_on_range(on_stack(tall, fit_stack::kms_dpi, pi_board::pi5), generic);
  ASSERT_EQ(pi5.status, fit_status::fitted) << pi5.reason;
  EXPECT_EQ(pi5.timing.interlaced, 1);

  // HDMI: even values and at least 25 MHz, for a game whose own timing has
  // odd ones (neo-geo's 183 and 311 on the legacy clocks).
  const fit_result hdmi = fit_on_range(
      on_stack(request_of(320, 224, 59.185606, clock_model::legacy), fit_stack::kms_hdmi,
               pi_board::pi0_3),
      generic);
  ASSERT_EQ(hdmi.status, fit_status::fitted) << hdmi.reason;
  EXPECT_EQ(fit_check::broken_rule(hdmi.timing, 320, 224, 0, false, clock_model::pi4_hdmi, 1,
                                   generic),
            "");

  // At 60-70 kHz a 100-pixel game needs super-resolution (100 / (1 - 7.154
  // us x 60 kHz) = 175 pixels is 10.5 MHz), and 2000 pixels (20 x 100)
  // would need 2000 / 0.57076 x 60 kHz = 210 MHz. 162 MHz allows 162e6 /
  // 60000 x 0.57076 = 1541 pixels at the nominal blanking: 15 x 100.
  const monitor_spec fast = monitor_of(
      {"60000-70000, 50-65, 2.201, 0.275, 4.678, 0.063, 0.032, 0.633, 0, 0, 100, 1024, 0, 0"});
  const fit_request small = request_of(100, 480, 60.0, clock_model::legacy);
  const fit_result capped =
      fit_timing(on_stack(small, fit_stack::kms_hdmi, pi_board::pi0_3), fast);
  ASSERT_EQ(capped.status, fit_status::fitted) << capped.reason;
  EXPECT_EQ(capped.timing.h_active, 1500);
  EXPECT_LE(capped.timing.pixel_clock, 162e6);
  EXPECT_STREQ(capped.width_note, "1500 (15 x 100) is as wide as 162 MHz allows; 2000 needs more");
  const fit_result pi4 = fit_timing(on_stack(small, fit_stack::kms_hdmi, pi_board::pi4), fast);
  ASSERT_EQ(pi4.status, fit_status::fitted) << pi4.reason;
  EXPECT_EQ(pi4.timing.h_active, 2000);
}

}  // namespace

namespace {

// Every timing fitted with status 0 passes the check on the same monitor,
// on every preset and with every clock model: the fit and the check agree
// on the rates, the line limits (fewer lines only warn) and the porches.
// The sizes are real screens, with the refreshes MAME gives them.
TEST(fit, every_fitted_timing_passes_the_check) {
  int fitted = 0;
  for (int p = 0; p < monitor_preset_count; ++p) {
    monitor_spec tube{};
    char error[160];
    ASSERT_TRUE(parse_monitor(monitor_presets[p].name, &tube, error, sizeof error)) << error;
    for (const game_screen& g : real_screens) {
      for (const clock_model model :
           {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact}) {
        const fit_result f = fit_timing(request_of(g.w, g.h, g.refresh, model), tube);
        if (f.status != fit_status::fitted) {
          continue;
        }
        ++fitted;
        const monitor_check c = check_monitor(tube, f.timing, rates_of(f.timing));
        EXPECT_TRUE(c.in_range) << tube.name << " " << g.w << "x" << g.h << "@" << g.refresh
                                << ": " << c.check.faults_text;
        EXPECT_EQ(fit_check::broken_rule(f.timing, g.w, g.h, 0, false, model, 1,
                                         tube.ranges[f.range]),
                  "")
            << tube.name << " " << g.w << "x" << g.h;
      }
    }
  }
  // Most of them fit somewhere; a run that fits nothing proves nothing.
  EXPECT_GE(fitted, 600);
}

}  // namespace

namespace {

// RetroArch halves nothing itself: it doubles the per-field porches and
// sync it is given, and the kernel makes fields of half the mode's lines
// and one more. 640x480 at 59.94 Hz on generic_15 in whole kHz: the
// fewest odd frame lines from 2 x 15625 / 59.94 = 521.4 whose line rate is
// in range are 523 (521 is 15,614 Hz), at 59.94 x 523 / 2 = 15,674.31 Hz.
// 1920 / (1 - 14.7 us x 15,674.31) = 2494.8; outwards from 2495 the first
// total whose ideal clock is within 2 ppm of a whole kHz is 2496 (2495:
// 39,107,403 Hz, 10.3 ppm off 39,107 kHz; 2494: 39,091,729, 6.9 ppm;
// 2496: 39,123,078, 1.99 ppm off 39,123 kHz). The 43 blank lines are 2, 6
// and 35 in the frame (1 and 3 lines a field, the rest behind); per field
// 1, 3 and 43 / 2 - 4 = 17, 21 in all: a mode of 480 + 42 = 522 lines,
// fields of 261 and 262 on the tube, 523 lines. Its field rate is
// 2 x 39,123,000 / (2496 x 523) = 78,246,000 / 1,305,408 = 59.939881 Hz,
// -1.99 ppm; the mode's own figure, 78,246,000 / (2496 x 522) = 60.054708.
TEST(fit, interlaced_for_retroarch_is_exact_on_the_tube) {
  fit_request r = request_of(640, 480, 59.94, clock_model::legacy);
  r.clock_step = 1000;
  const fit_result f = fit_on_range(r, monitor_named("generic_15"));
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  const display_timing& t = f.timing;
  const int32_t want[10] = {1920, 78, 184, 314, 2496, 480, 2, 6, 35, 523};
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(value_at(t, i), want[i]) << "value " << i;
  }
  EXPECT_EQ(t.pixel_clock, 39123000.0);
  retroarch_mode ra{};
  ASSERT_EQ(make_retroarch_mode(t, &ra).what, nullptr);
  EXPECT_EQ(ra.v_front + ra.v_sync + ra.v_back, 21);
  EXPECT_EQ(ra.v_total, 522);
  EXPECT_EQ(ra.tube_v_total, 523);
  EXPECT_NEAR(ra.refresh, 78246000.0 / 1305408.0, 1e-9);
  EXPECT_NEAR(ra.mode_refresh, 78246000.0 / (2496.0 * 522.0), 1e-9);
  EXPECT_LE(std::fabs(ra.refresh - 59.94) / 59.94, 2e-6);
}

}  // namespace

namespace {

// The preference between the ways to show a game, one rule at a time: for
// each rule a monitor where that rule alone decides, so that dropping it
// (or turning it round) lets a later one, or the order of the ranges, pick
// the other picture.
TEST(fit, prefers_by_each_rule_in_turn) {
  const char* fast_240 =
      "31400-31500, 49.5-70, 0.94, 3.77, 1.89, 0.349, 0.064, 1.017, 0, 0, 192, 256, 0, 0";
  const char* slow_31 =
      "31400-31500, 25-35, 0.94, 3.77, 1.89, 0.349, 0.064, 1.017, 0, 0, 192, 256, 0, 0";
  const char* slow_15 =
      "15625-15750, 25-35, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 448, 576, 0, 0";
  const char* high_15 =
      "16000-16500, 49.5-65, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576";
  struct row {
    const char* rule;
    monitor_spec monitor;
    int32_t w, h;
    double refresh;
    int range;      // the range chosen
    int scale;      // its factor
    int interlaced;
  };
  const row rows[] = {
      // The refresh: 75 Hz is above both ranges. generic_15 reaches at
      // most 60.8 Hz (259 lines at 15,750 Hz, worked above), the second
      // range 70 Hz (450 lines at 31,500 Hz): 6.7% off against 18.9%,
      // though the first has the lower line rate.
      {"nearer the refresh", monitor_of({"generic_15", fast_240}), 320, 240, 75.0, 1, 1, 0},
      // Progressive: 480 lines are 480i at 15 kHz, inside 448-576, and
      // 480p at 31 kHz, inside 400-512, both at 60 Hz; the interlaced one
      // has the lower line rate.
      {"progressive", monitor_of({"arcade_15", "arcade_31"}), 640, 480, 60.0, 1, 1, 0},
      // Inside the limits: 120 lines twice are 240, inside 192-288; the
      // game's own 120 would be a smaller factor.
      {"inside the limits", monitor_of({"generic_15"}), 160, 120, 60.0, 0, 2, 0},
      // The smallest factor: at 30 Hz, 240 lines once inside 192-256 at
      // 31 kHz (1047 lines a frame), or twice inside 448-576 at 15 kHz
      // (521 lines), the lower line rate.
      {"smallest factor", monitor_of({slow_31, slow_15}), 320, 240, 30.0, 0, 1, 0},
      // The lowest line rate: 240 lines inside both ranges at 60 Hz, at
      // 16,000 Hz and up (267 lines) or 15,660 Hz (261 lines); the faster
      // range is listed first.
      {"lowest line rate", monitor_of({high_15, "generic_15"}), 320, 240, 60.0, 1, 1, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.rule);
    const fit_result f = fit_timing(request_of(r.w, r.h, r.refresh, clock_model::exact), r.monitor);
    ASSERT_TRUE(f.status == fit_status::fitted || f.status == fit_status::off_target) << f.reason;
    EXPECT_EQ(f.range, r.range);
    EXPECT_EQ(f.scale, r.scale);
    EXPECT_EQ(f.timing.interlaced, r.interlaced);
  }
}

// A game whose lines fit the progressive maximum stays progressive, below
// the minimum too: a Game Boy Advance's 240 x 160 at 59.727501 Hz on
// generic_15 is 160p, not 3 x 160 = 480i, and says why. The fewest lines
// from 15625 / 59.727501 = 261.6 are 262 at 15,648.6 Hz; 102 blank lines,
// the monitor's 1, 3 and 16 (1.001, 3.005, 16.02) and 82 spare: 41 more in
// front and behind, so 42, 3 and 57 (57 + 3 + 42 = 102). A game taller
// than the progressive maximum is still interlaced (640 x 480, above).
TEST(fit, keeps_a_short_game_progressive) {
  fit_request r = request_of(240, 160, 59.727501, clock_model::exact);
  const fit_result f = fit_on_range(r, monitor_named("generic_15"));
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  EXPECT_TRUE(f.exact);
  EXPECT_EQ(f.timing.interlaced, 0);
  EXPECT_EQ(f.scale, 1);
  EXPECT_EQ(f.timing.v_active, 160);
  EXPECT_EQ(f.timing.v_front_porch, 42);
  EXPECT_EQ(f.timing.v_sync, 3);
  EXPECT_EQ(f.timing.v_back_porch, 57);
  EXPECT_EQ(f.timing.v_total, 262);
  EXPECT_STREQ(f.scale_note,
               "the game's 160 lines are kept, fewer than the 192-288 progressive lines: no whole "
               "multiple of them lies inside those, and a game that fits 288 progressive lines is "
               "not interlaced");
}

}  // namespace

namespace {

// The Pi 5's DPI takes an interlaced mode's front porch as 2-64 lines a
// field and its back porch under 128. 640 x 480 at 59.94 Hz on generic_15
// has 523 frame lines at 15,674 Hz (worked above): the monitor's 0.064,
// 0.192 and 1.024 ms are 1, 3 and 16 lines a field, so 43 - 6 - 2 x 17 = 3
// spare lines, under a line for each porch of each field: a front porch
// of 1 a field (2 in the frame) and 35 behind on HDMI; 2 a field (4) and
// 33 behind on the Pi 5's DPI, whose picture then moves down no more.
// Back porches of 9 ms are 141 lines a field at 15.7 kHz (282 in the
// frame), which fit at 30 fields a second (523 lines a field): HDMI takes
// them, the Pi 5's DPI has no timing.
TEST(fit, keeps_to_the_pi5_dpi_porches_when_interlaced) {
  const char* long_back =
      "15625-15750, 25-35, 2.000, 4.700, 8.000, 0.064, 0.192, 9.000, 0, 0, 192, 288, 448, 576";
  struct row {
    const char* what;
    const char* monitor;
    fit_stack stack;
    pi_board board;
    int32_t v_shift;
    fit_status status;
    int32_t front, back;
    const char* reason;
  };
  const row rows[] = {
      {"hdmi", "generic_15", fit_stack::kms_hdmi, pi_board::pi5, 0, fit_status::fitted, 2, 35, ""},
      {"pi5 dpi", "generic_15", fit_stack::kms_dpi, pi_board::pi5, 0, fit_status::fitted, 4, 33,
       ""},
      {"pi5 dpi moved up", "generic_15", fit_stack::kms_dpi, pi_board::pi5, -1,
       fit_status::fitted, 6, 31, ""},
      {"pi5 dpi moved down", "generic_15", fit_stack::kms_dpi, pi_board::pi5, 1,
       fit_status::refused, 0, 0,
       "vertical shift 1 leaves the front porch at 1 lines a field, and a Pi 5's DPI takes 2-64 "
       "in front and under 128 behind"},
      {"hdmi long back porch", long_back, fit_stack::kms_hdmi, pi_board::pi5, 0,
       fit_status::fitted, -1, 282, ""},
      {"pi5 dpi long back porch", long_back, fit_stack::kms_dpi, pi_board::pi5, 0,
       fit_status::no_timing, 0, 0, nullptr},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const double refresh = r.monitor == long_back ? 30.0 : 59.94;
    fit_request q = on_stack(request_of(640, 480, refresh, clock_model::exact), r.stack, r.board);
    q.v_shift = r.v_shift;
    const fit_result f = fit_on_range(q, monitor_named(r.monitor));
    ASSERT_EQ(f.status, r.status) << f.reason;
    if (r.status == fit_status::fitted) {
      EXPECT_EQ(f.timing.interlaced, 1);
      if (r.front >= 0) {
        EXPECT_EQ(f.timing.v_front_porch, r.front);
        EXPECT_EQ(f.timing.v_back_porch, r.back);
      } else {
        EXPECT_GE(f.timing.v_back_porch, r.back);
      }
    } else if (r.reason != nullptr) {
      EXPECT_STREQ(f.reason, r.reason);
    }
  }
}

}  // namespace

namespace {

// The kernel's DPI clock on a Pi 0-3 and a Pi 4: D = floor(P x 256 / R)
// from each parent, kept to 256-4095, making floor(P x 256 / D); the
// parent nearest R wins.
TEST(dpi_clock, makes_what_the_kernel_makes) {
  struct row {
    clock_model model;
    int64_t asked, made, parent, d;
  };
  const row rows[] = {
      // 19.2e6 x 256 / 6.7e6 = 733.6, so 733 and 4,915,200,000 / 733 =
      // 6,705,593.4; PLLD would need D = 19,104, beyond 4095.
      {clock_model::pi0_3_dpi, 6700000, 6705593, 19200000, 733},
      // 54e6 x 256 / 6.7e6 = 2063.3: 13,824,000,000 / 2063 = 6,700,920.0.
      {clock_model::pi4_dpi, 6700000, 6700920, 54000000, 2063},
      // 500e6 x 256 / 39e6 = 3282.05: 128e9 / 3282 = 39,000,609.4; the
      // oscillator's D of 126 is kept to 256, 19.2 MHz.
      {clock_model::pi0_3_dpi, 39000000, 39000609, 500000000, 3282},
      // 54e6 x 256 / 39e6 = 354.5: 13.824e9 / 354 = 39,050,847.5, nearer
      // than PLLD's 4923, kept to 4095: 192e9 / 4095 = 46,886,446.
      {clock_model::pi4_dpi, 39000000, 39050847, 54000000, 354},
      // Whole dividers: 19.2 / 3, 54 / 8, 750 / 15 and 500 / 13 (128e9 /
      // 38,461,000 = 3328.05, 13 x 256).
      {clock_model::pi0_3_dpi, 6400000, 6400000, 19200000, 768},
      {clock_model::pi4_dpi, 6750000, 6750000, 54000000, 2048},
      {clock_model::pi4_dpi, 50000000, 50000000, 750000000, 3840},
      {clock_model::pi0_3_dpi, 38461000, 38461538, 500000000, 3328},
      // Between the parents on a Pi 0-3: 19.2 MHz (D kept to 256) is
      // 5.8 MHz off 25 MHz, PLLD's 128e9 / 4095 = 31,257,631 6.3 MHz off.
      {clock_model::pi0_3_dpi, 25000000, 19200000, 19200000, 256},
      // Any other model makes what it is asked.
      {clock_model::exact, 6700123, 6700123, 6700123, 256},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.asked);
    dpi_divider how{};
    EXPECT_EQ(dpi_clock_made(r.model, r.asked, &how), r.made);
    EXPECT_EQ(how.parent_hz, r.parent);
    EXPECT_EQ(how.d, r.d);
  }
}

// The checker's DPI rates, worked by hand: 4,915,200,000 / 768 = 6.4 MHz,
// 13.824e9 / 2048 = 6.75 MHz, 192e9 / 3840 = 50 MHz, 128e9 / 3328 =
// 38,461,538.5 and 4,915,200,000 / 733 = 6,705,593.4 are made; 6.7 MHz is
// not (19.2 MHz / 733 is above it, / 734 = 6,696,457 below, and PLLD
// needs D = 19,104), nor 38,461,000 (D = 3328 makes 538 Hz more), nor on
// a Pi 4 37.5 MHz (750 / 20 needs D = 5120; the oscillator's 368 makes
// 37,565,217). Then, over whole kHz, a clock the checker takes is the one
// the kernel makes when asked for it, and no other.
TEST(dpi_clock, the_checker_takes_the_rates_the_divider_makes) {
  struct row {
    clock_model model;
    double clock;
    bool made;
  };
  const row rows[] = {
      {clock_model::pi0_3_dpi, 6400000, true},   {clock_model::pi4_dpi, 6750000, true},
      {clock_model::pi4_dpi, 50000000, true},    {clock_model::pi0_3_dpi, 38461538, true},
      {clock_model::pi0_3_dpi, 6705593, true},   {clock_model::pi0_3_dpi, 6700000, false},
      {clock_model::pi0_3_dpi, 38461000, false}, {clock_model::pi4_dpi, 37500000, false},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.clock);
    EXPECT_EQ(fit_check::made_by(r.model, r.clock), r.made);
  }
  for (const clock_model model : {clock_model::pi0_3_dpi, clock_model::pi4_dpi}) {
    for (int64_t asked = 1000; asked <= 200000000; asked += 1000) {
      const bool made = dpi_clock_made(model, asked, nullptr) == asked;
      ASSERT_EQ(fit_check::made_by(model, static_cast<double>(asked)), made) << asked;
    }
  }
}

fit_request on_kms(fit_request r, fit_stack stack, pi_board board) {
  r = on_stack(r, stack, board);
  r.clock_step = 1000;
  return r;
}

// The fit asks the kHz whose clock, as the kernel makes it, gives the
// refresh on the tube, a whole divider first. 320 x 240 at 60 Hz on
// generic_15, Pi 0-3: 500 MHz / 13 = 38,461,538 Hz (asked as 38,461
// kHz) at 1920 wide and 261 lines needs 38,461,538 / (60 x 261) = 2456.04
// pixels a line: 2456 gives 60.000902 Hz, +15.0 ppm, every pixel alike.
// 512 x 224 at 59.922743 Hz on a Pi 4 (the refresh a Pi 4 missed by 229
// ppm when asked 10,291 kHz): 10,791 kHz makes 13,824,000,000 / 1281 =
// 10,791,569 Hz, and 690 x 261 = 180,090 pixels a frame give 59.923200
// Hz, +7.6 ppm; 1281 is 5 x 256 + 1, one pixel in 256 a cycle longer.
TEST(fit, asks_the_dpi_clock_the_kernel_makes_right) {
  const monitor_range generic = monitor_named("generic_15");
  const fit_result f = fit_on_range(
      on_kms(request_of(320, 240, 60.0, clock_model::legacy), fit_stack::kms_dpi, pi_board::pi0_3),
      generic);
  ASSERT_EQ(f.status, fit_status::fitted) << f.reason;
  EXPECT_EQ(f.timing.h_active, 1920);
  EXPECT_EQ(f.timing.h_total, 2456);
  EXPECT_EQ(f.timing.v_total, 261);
  EXPECT_EQ(f.timing.pixel_clock, 38461000.0);
  EXPECT_EQ(f.timing.made_clock, 38461538.0);
  EXPECT_EQ(f.divider.d, 13 * 256);
  EXPECT_NEAR(f.timing.frame_rate, 38461538.0 / (2456.0 * 261.0), 1e-9);
  EXPECT_STREQ(f.clock_note, "");

  const fit_result g = fit_on_range(
      on_kms(request_of(512, 224, 59.922743, clock_model::legacy), fit_stack::kms_dpi,
             pi_board::pi4),
      generic);
  ASSERT_EQ(g.status, fit_status::fitted) << g.reason;
  EXPECT_TRUE(g.exact);
  EXPECT_EQ(g.timing.h_active, 512);
  EXPECT_EQ(g.timing.h_total, 690);
  EXPECT_EQ(g.timing.v_total, 261);
  EXPECT_EQ(g.timing.pixel_clock, 10791000.0);
  EXPECT_EQ(g.timing.made_clock, 10791569.0);
  EXPECT_NEAR(g.timing.frame_rate, 10791569.0 / 180090.0, 1e-9);
  EXPECT_STREQ(g.clock_note,
               "the pixels are uneven: the kernel divides 54.0 MHz by 1281 / 256 = 5.004, so the "
               "pixels are 6 of its cycles long (1 in 256) or 5 (the rest), 16.7% shorter");
  // RetroArch's refresh is the tube's too.
  retroarch_mode ra{};
  ASSERT_EQ(make_retroarch_mode(g.timing, &ra).what, nullptr);
  EXPECT_NEAR(ra.refresh, 10791569.0 / 180090.0, 1e-9);
}

// The clock the tube gets of a KMS mode, worked apart from the fit: the
// kHz asked, or a Pi 0-4's DPI parent divided by D / 256.
double tube_clock(const display_timing& t, fit_stack stack, pi_board board) {
  const auto khz = static_cast<int64_t>(t.pixel_clock) / 1000 * 1000;
  if (stack != fit_stack::kms_dpi || board == pi_board::pi5) {
    return static_cast<double>(khz);
  }
  const int64_t parents[2] = {board == pi_board::pi4 ? 54000000 : 19200000,
                              board == pi_board::pi4 ? 750000000 : 500000000};
  int64_t best = -1;
  for (const int64_t p : parents) {
    int64_t d = p * 256 / khz;
    d = d < 256 ? 256 : (d > 4095 ? 4095 : d);
    const int64_t rate = p * 256 / d;
    if (best < 0 || std::llabs(rate - khz) < std::llabs(best - khz)) {
      best = rate;
    }
  }
  return static_cast<double>(best);
}

// Every timing fitted on a KMS stack is, on the tube, what the fit says:
// the refresh from the clock the kernel makes and the frame it makes (an
// interlaced mode's fields half its lines and one more, RetroArch's mode
// too), and within 2 ppm of the target when exact (20 ppm for a divided
// DPI clock).
TEST(fit, every_kms_fit_is_on_the_tube_what_it_says) {
  struct screen {
    int32_t w, h;
    double refresh;
  };
  const screen screens[] = {{320, 240, 60.0},       {256, 224, 60.0},     {384, 224, 59.637405},
                            {320, 224, 59.185606},  {240, 160, 59.727501}, {640, 480, 59.94},
                            {512, 448, 60.0},       {496, 384, 57.52416},  {512, 224, 59.922743},
                            {288, 224, 60.606061},  {352, 240, 30.0},      {400, 254, 55.017606}};
  const char* monitors[] = {"generic_15", "arcade_15", "pal", "ntsc", "arcade_31", "arcade_15_25_31"};
  const struct {
    fit_stack stack;
    pi_board board;
  } outputs[] = {{fit_stack::kms_hdmi, pi_board::pi0_3}, {fit_stack::kms_hdmi, pi_board::pi4},
                 {fit_stack::kms_dpi, pi_board::pi0_3},  {fit_stack::kms_dpi, pi_board::pi4},
                 {fit_stack::kms_dpi, pi_board::pi5}};
  int fitted = 0;
  int exact = 0;
  for (const char* name : monitors) {
    monitor_spec tube{};
    char error[160];
    ASSERT_TRUE(parse_monitor(name, &tube, error, sizeof error)) << error;
    for (const auto& o : outputs) {
      for (const screen& g : screens) {
        const fit_result f =
            fit_timing(on_kms(request_of(g.w, g.h, g.refresh, clock_model::legacy), o.stack,
                              o.board),
                       tube);
        if (f.status != fit_status::fitted) {
          continue;
        }
        ++fitted;
        const display_timing& t = f.timing;
        const double fields = t.interlaced != 0 ? 2.0 : 1.0;
        const double clock = tube_clock(t, o.stack, o.board);
        const double lines = t.interlaced != 0 ? 2 * (t.v_total / 2) + 1 : t.v_total;
        const double refresh = fields * clock / (static_cast<double>(t.h_total) * lines);
        SCOPED_TRACE(std::string(name) + " " + fit_stack_name(o.stack) + " " +
                     pi_board_name(o.board) + " " + std::to_string(g.w) + "x" +
                     std::to_string(g.h));
        EXPECT_NEAR(t.frame_rate, refresh, refresh * 1e-12);
        retroarch_mode ra{};
        ASSERT_EQ(make_retroarch_mode(t, &ra).what, nullptr);
        EXPECT_NEAR(ra.refresh, refresh, refresh * 1e-12);
        if (f.exact) {
          ++exact;
          const bool divided = o.stack == fit_stack::kms_dpi && o.board != pi_board::pi5;
          EXPECT_LE(std::fabs(refresh - f.target_hz) / f.target_hz, divided ? 20e-6 : 2e-6);
        }
      }
    }
  }
  // Most of them reach the tube exactly; a run that fits nothing proves
  // nothing.
  EXPECT_GE(fitted, 200);
  EXPECT_GE(exact, 200);
}

}  // namespace
