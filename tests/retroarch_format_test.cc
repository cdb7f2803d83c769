#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "scanfit_info/retroarch_warnings.h"
#include "timing/display_format.h"
#include "timing/fit.h"

// RetroArch's custom timing fragment, against values worked by hand, and
// the fit for it: whole kHz clocks that still reach the game's refresh.

namespace {

display_timing timing_of(const int32_t (&v)[10], double clock, int32_t interlaced,
                         double frame_rate) {
  display_timing t{};
  t.h_active = v[0];
  t.h_front_porch = v[1];
  t.h_sync = v[2];
  t.h_back_porch = v[3];
  t.h_total = v[4];
  t.v_active = v[5];
  t.v_front_porch = v[6];
  t.v_sync = v[7];
  t.v_back_porch = v[8];
  t.v_total = v[9];
  t.pixel_clock = clock;
  t.interlaced = interlaced;
  t.frame_rate = frame_rate;
  return t;
}

std::string text_of(const display_timing& t) {
  format_bytes out{};
  const format_refusal refused = format_retroarch(t, &out);
  EXPECT_EQ(refused.what, nullptr) << refused.what;
  return std::string(reinterpret_cast<const char*>(out.data), out.size);
}

TEST(retroarch, fragment_of_a_progressive_timing_with_a_clock_off_the_khz) {
  // scanfit's own 1920 240 60 0 2: 1920/80/224/321
  // (2545) by 240/2/3/16 (261) at 39,854,700 Hz. RetroArch makes
  // 39,854 kHz: 39,854,000 / (2545 x 261 = 664,245) = 60 - 700 / 664,245
  // = 59.998946 Hz (664,245 x 60 is 39,854,700), a line rate of
  // 39,854,000 / 2545 = 15,659.7 Hz, and 60 as the whole refresh.
  const display_timing t =
      timing_of({1920, 80, 224, 321, 2545, 240, 2, 3, 16, 261}, 39854700.0, 0, 60.0);
  EXPECT_EQ(text_of(t),
            "# RetroArch sets this mode itself under KMS, in fullscreen: 1920x240 progressive, "
            "261 lines, 15.660 kHz, 59.998946 Hz\n"
            "crt_switch_timings = \"1920 1 80 224 321 240 1 2 3 16 0 0 0 60 0 39854700 1\"\n"
            "crt_switch_resolution = \"0\"\n"
            "video_refresh_rate = \"59.998946\"\n"
            "video_fullscreen = \"true\"\n"
            "custom_viewport_width = \"1920\"\n"
            "custom_viewport_height = \"240\"\n"
            "custom_viewport_x = \"0\"\n"
            "custom_viewport_y = \"0\"\n"
            "video_scale_integer = \"false\"\n"
            "aspect_ratio_index = \"23\"\n");
}

TEST(retroarch, fragment_of_an_interlaced_timing_carries_per_field_values) {
  // 1920/78/184/313 (2495) by 480/2/6/35 (523 frame lines), interlaced, at
  // 39,107,403 Hz. Per field: front 1, sync 3, and half the 43 blanking
  // lines, 21, so a back porch of 21 - 1 - 3 = 17; RetroArch doubles them
  // to a mode of 480 + 42 = 522 lines, which the kernel makes as fields of
  // 261 and 262: 523 lines on the tube. At 39,107 kHz that is
  // 2 x 39,107,000 / (2495 x 523 = 1,304,885) = 59.939382 Hz in fields
  // (the mode's own figure, over 2495 x 522, 60.054208), whole 60, and a
  // line rate of 39,107,000 / 2495 = 15,674.1 Hz.
  const display_timing t =
      timing_of({1920, 78, 184, 313, 2495, 480, 2, 6, 35, 523}, 39107403.0, 1, 59.939999);
  EXPECT_EQ(text_of(t),
            "# RetroArch sets this mode itself under KMS, in fullscreen: 1920x480 interlaced, "
            "523 lines on the tube (a mode of 522), 15.674 kHz, 59.939382 Hz in fields\n"
            "crt_switch_timings = \"1920 1 78 184 313 480 1 1 3 17 0 0 0 60 1 39107403 1\"\n"
            "crt_switch_resolution = \"0\"\n"
            "video_refresh_rate = \"59.939382\"\n"
            "video_fullscreen = \"true\"\n"
            "custom_viewport_width = \"1920\"\n"
            "custom_viewport_height = \"480\"\n"
            "custom_viewport_x = \"0\"\n"
            "custom_viewport_y = \"0\"\n"
            "video_scale_integer = \"false\"\n"
            "aspect_ratio_index = \"23\"\n");
}

TEST(retroarch, odd_vertical_values_of_an_interlaced_timing_halve_within_the_blanking) {
  // scanfit's own 640 480 60 0 0: 480/10/3/40 (533). Front 5, sync 1, and
  // half of 53 blanking lines is 26, so the back porch is 20: a mode of
  // 480 + 52 = 532 lines, 533 on the tube. 9,600 kHz x 2 / (864 x 533 =
  // 460,512) = 41.692725 Hz.
  const display_timing t =
      timing_of({640, 41, 74, 109, 864, 480, 10, 3, 40, 533}, 9600000.0, 1, 60.0);
  const std::string text = text_of(t);
  EXPECT_NE(text.find("crt_switch_timings = \"640 1 41 74 109 480 1 5 1 20 0 0 0 42 1 9600000 1\"\n"
                      "crt_switch_resolution = \"0\"\n"
                      "video_refresh_rate = \"41.692725\"\n"),
            std::string::npos)
      << text;
}

TEST(retroarch, warns_only_where_the_frame_it_makes_is_not_the_timing) {
  struct row {
    const char* why;
    display_timing t;
    const char* warning;
  };
  const row rows[] = {
      // As worked above: the odd 523 frame lines reach the tube as they are.
      {"odd interlaced frame",
       timing_of({1920, 78, 184, 313, 2495, 480, 2, 6, 35, 523}, 39107403.0, 1, 59.939999), ""},
      // 44 blanking lines halve into 1 + 3 + 18 per field, a mode of 524
      // lines: fields of 262 and 263 on the tube, 525 lines, at
      // 78,214,000 / (2495 x 525 = 1,309,875) = 59.711041 Hz.
      {"even interlaced frame",
       timing_of({1920, 78, 184, 313, 2495, 480, 2, 6, 36, 524}, 39107403.0, 1, 59.8),
       "scanfit-info: warning: RetroArch doubles whole lines per field: the tube gets 525 lines "
       "a frame, not 524, at 59.711041 Hz in fields\n"},
      // 481 lines and 42 blank: 21 a field, a mode of 523, odd itself.
      {"odd active lines",
       timing_of({1920, 78, 184, 313, 2495, 481, 2, 6, 34, 523}, 39107403.0, 1, 59.9), ""},
      {"progressive", timing_of({1920, 80, 224, 321, 2545, 240, 2, 3, 16, 261}, 39854700.0, 0, 60.0),
       ""},
      // Refused by the format: nothing to warn about.
      {"negative porch",
       timing_of({1920, 78, 184, 313, 2495, 480, -2, 6, 37, 521}, 39107403.0, 1, 60.0), ""},
  };
  for (const row& r : rows) {
    char text[512];
    EXPECT_EQ(std::string(text, format_retroarch_warnings(r.t, text, sizeof text)), r.warning)
        << r.why;
  }
}

TEST(retroarch, refuses_what_its_driver_or_the_kernel_cannot_take) {
  const int32_t good[10] = {1920, 80, 224, 321, 2545, 240, 2, 3, 16, 261};
  struct row {
    const char* why;
    int field;  // index into the ten values, or -1
    int32_t value;
    double clock;
    int32_t interlaced;
    const char* what;
    double shown;  ///< the value as the timing has it, never converted
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const row rows[] = {
      {"negative vertical porch", 6, -26, 39854700.0, 0, "vertical front porch", -26},
      {"negative horizontal porch", 3, -1, 39854700.0, 0, "horizontal back porch", -1},
      {"no sync", 2, 0, 39854700.0, 0, "horizontal sync", 0},
      {"no active lines", 5, 0, 39854700.0, 0, "vertical active", 0},
      // One line of sync is none per field once halved.
      {"interlaced one-line sync", 7, 1, 39854700.0, 1, "vertical sync per field", 0},
      // The kernel's mode values are 16 bits: 1920 + 80 + 224 + 63,312.
      {"total past 16 bits", 3, 63312, 39854700.0, 0, "horizontal total", 65536},
      {"total within 16 bits", 3, 63311, 39854700.0, 0, nullptr, 0},
      {"clock past int", -1, 0, 2147483648.0, 0, "pixel clock", 2147483648},
      {"largest clock", -1, 0, 2147483647.0, 0, nullptr, 0},
      {"clock no double int can hold", -1, 0, 1e300, 0, "pixel clock", 1e300},
      {"clock not a number", -1, 0, nan, 0, "pixel clock", nan},
      {"clock below a kHz", -1, 0, 999.0, 0, "pixel clock", 999},
      {"negative clock", -1, 0, -40e6, 0, "pixel clock", -40000000},
      {"fraction of a hertz", -1, 0, 6765120.5, 0, "pixel clock with a fraction of a hertz",
       6765120.5},
  };
  for (const row& r : rows) {
    int32_t v[10];
    std::memcpy(v, good, sizeof v);
    if (r.field >= 0) v[r.field] = r.value;
    format_bytes out{};
    const format_refusal refused =
        format_retroarch(timing_of(v, r.clock, r.interlaced, 60.0), &out);
    if (r.what == nullptr) {
      EXPECT_EQ(refused.what, nullptr) << r.why;
      continue;
    }
    ASSERT_NE(refused.what, nullptr) << r.why;
    EXPECT_STREQ(refused.what, r.what) << r.why;
    if (std::isnan(r.shown)) {
      EXPECT_TRUE(std::isnan(refused.value)) << r.why;
    } else {
      EXPECT_EQ(refused.value, r.shown) << r.why;
    }
    EXPECT_EQ(out.size, 0u) << r.why;
  }
}

// What RetroArch's driver makes of a fragment, read as it reads it: the
// seventeen %d values, the clock truncated to kHz, interlaced vertical
// porch and sync doubled. The refresh in Hz (fields when interlaced).
bool refresh_retroarch_makes(const std::string& text, double* refresh, double* written) {
  int v[17];
  const size_t at = text.find("crt_switch_timings = \"");
  if (at == std::string::npos) return false;
  const int n = std::sscanf(text.c_str() + at + 22, "%d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d %d",
                            &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8], &v[9],
                            &v[10], &v[11], &v[12], &v[13], &v[14], &v[15], &v[16]);
  if (n != 17 || text[at + 22 + std::strcspn(text.c_str() + at + 22, "\"")] != '"') return false;
  const double h_total = static_cast<double>(v[0]) + v[2] + v[3] + v[4];
  const int scale = v[14] != 0 ? 2 : 1;
  const double v_total = static_cast<double>(v[5]) + scale * (v[7] + v[8] + v[9]);
  const double khz = v[15] / 1000;  // integer division: the truncation
  *refresh = khz * 1000.0 * scale / (h_total * v_total);
  const size_t r = text.find("video_refresh_rate = \"");
  return r != std::string::npos && std::sscanf(text.c_str() + r + 22, "%lf", written) == 1;
}

TEST(retroarch, a_fit_in_khz_steps_reaches_real_refreshes_within_2_ppm_after_the_truncation) {
  // Refreshes of real machines (MAME's six decimals) and round ones, on
  // the 15 kHz presets and, with 480 lines, the 31 kHz one.
  const double rates[] = {50.0,      53.204263, 54.706840, 55.017606, 57.444853, 57.550645,
                          58.0,      59.094000, 59.185606, 59.637405, 59.922743, 59.940000,
                          60.0,      60.054389, 60.098814, 60.606061, 61.034091};
  struct size {
    const char* monitor;
    int32_t width;
    int32_t height;
  };
  const size sizes[] = {{"generic_15", 320, 224}, {"generic_15", 256, 240},
                        {"arcade_15", 384, 224},  {"arcade_15", 288, 224},
                        {"arcade_15", 320, 256},  {"arcade_15ex", 256, 224},
                        {"arcade_31", 640, 480},  {"arcade_31", 512, 448}};
  const clock_model models[] = {clock_model::legacy, clock_model::pi4_hdmi, clock_model::exact};
  int checked = 0;
  for (const size& s : sizes) {
    monitor_spec tube{};
    char error[160];
    ASSERT_TRUE(parse_monitor(s.monitor, &tube, error, sizeof error)) << error;
    for (const clock_model model : models) {
      for (const double rate : rates) {
        fit_request r{};
        r.width = s.width;
        r.height = s.height;
        r.refresh = rate;
        r.clock = model;
        r.clock_step = 1000;
        r.tolerance = 0.005;
        const fit_result f = fit_timing(r, tube);
        r.clock_step = 1;
        const fit_result in_hz = fit_timing(r, tube);
        const std::string what = std::string(s.monitor) + " " + clock_model_name(model) + " " +
                                 std::to_string(s.width) + "x" + std::to_string(s.height) + "@" +
                                 std::to_string(rate);
        // Where whole Hz reach the refresh, so must whole kHz; where the
        // monitor's own rules keep it out of reach, the steps are not at
        // fault.
        if (!in_hz.exact) {
          continue;
        }
        ASSERT_EQ(f.status, fit_status::fitted) << what << ": " << f.reason;
        EXPECT_TRUE(f.exact) << what;
        EXPECT_EQ(std::fmod(f.timing.pixel_clock, 1000.0), 0.0) << what;
        double made = 0.0;
        double written = 0.0;
        ASSERT_TRUE(refresh_retroarch_makes(text_of(f.timing), &made, &written)) << what;
        EXPECT_LE(std::fabs(made - rate) / rate, 2e-6) << what << ": " << made;
        EXPECT_LE(std::fabs(written - made), 0.5e-6) << what;
        ++checked;
      }
    }
  }
  EXPECT_GT(checked, 0);
}

}  // namespace
