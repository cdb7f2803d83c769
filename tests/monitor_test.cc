#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "launch/game_table.h"
#include "timing/monitor_check.h"
#include "timing/monitor_range.h"
#include "scanfit_info/table_check.h"
#include "timing/calculate.h"
#include "timing/scan_rates.h"
#include "timing/timing_values.h"
#include "timing/command_line.h"

// Monitor ranges, the verdicts on a timing, and the game table the launcher
// hooks share with scanfit-info -t. Rates are worked out by hand from the
// totals: 6.4 MHz / 432 = 14.815 kHz for 320 x 240 at 60 Hz, and
// 39814844 Hz / 2545 = 15.644 kHz, / 261 = 59.940 Hz for its
// super-resolution form.

namespace {

monitor_spec spec_named(const char* text) {
  monitor_spec tube{};
  char error[160] = "";
  EXPECT_TRUE(parse_monitor(text, &tube, error, sizeof error)) << text << ": " << error;
  return tube;
}

monitor_range monitor_named(const char* text) { return spec_named(text).ranges[0]; }

TEST(monitor_range, reads_presets_and_custom_ranges) {
  struct row {
    const char* text;
    double h_min, h_max, v_min, v_max;
    double h_front_us, v_back_ms;
    int progressive_max, interlaced_max;
  };
  const row rows[] = {
      {"generic_15", 15625, 15750, 49.5, 65.0, 2.0, 1.024, 288, 576},
      {"arcade_15ex", 15625, 16500, 49.5, 65.0, 2.0, 1.024, 288, 576},
      // A single figure allows 0.5% either side: 15734.26 x 0.995 and x 1.005.
      {"ntsc", 15655.5887, 15812.9313, 59.6403, 60.2397, 1.5, 0.953, 240, 480},
      {"pal", 15546.875, 15703.125, 49.75, 50.25, 1.5, 1.056, 288, 576},
      {"arcade_25", 24835.2, 25084.8, 49.5, 65.0, 0.8, 1.0, 400, 800},
      {"arcade_31", 31400, 31500, 49.5, 65.0, 0.94, 1.017, 512, 0},
      // The short form: below 1000 a line rate is in kHz, else in Hz; the
      // rest is generic_15's.
      {"15.625-15.75:49.5-65", 15625, 15750, 49.5, 65.0, 2.0, 1.024, 288, 576},
      {"15625-15750:49.5-65", 15625, 15750, 49.5, 65.0, 2.0, 1.024, 288, 576},
      {"15.734:59.94", 15655.33, 15812.67, 59.6403, 60.2397, 2.0, 1.024, 288, 576},
      {"31:1-2", 30845, 31155, 1.0, 2.0, 2.0, 1.024, 288, 576},
      {"15000-16000,50-60,1,4,6,0.1,0.2,1.5,1,0,200,300,0,0", 15000, 16000, 50, 60, 1, 1.5, 300,
       0},
      {" 15000-15000 , 50 , 1 , 4 , 6 , 0.1 , 0.2 , 1.5 , 1 , 0 , 200 , 300 , 400 , 600 ", 14925,
       15075, 49.75, 50.25, 1, 1.5, 300, 600},
  };
  for (const row& r : rows) {
    const monitor_range m = monitor_named(r.text);
    EXPECT_STREQ(m.name, r.text);
    EXPECT_NEAR(m.h_min_hz, r.h_min, 1e-6) << r.text;
    EXPECT_NEAR(m.h_max_hz, r.h_max, 1e-6) << r.text;
    EXPECT_NEAR(m.v_min_hz, r.v_min, 1e-9) << r.text;
    EXPECT_NEAR(m.v_max_hz, r.v_max, 1e-9) << r.text;
    EXPECT_EQ(m.h_front_us, r.h_front_us) << r.text;
    EXPECT_EQ(m.v_back_ms, r.v_back_ms) << r.text;
    EXPECT_EQ(m.progressive_max, r.progressive_max) << r.text;
    EXPECT_EQ(m.interlaced_max, r.interlaced_max) << r.text;
  }
  const monitor_range g = monitor_named("generic_15");
  EXPECT_EQ(g.h_sync_us, 4.7);
  EXPECT_EQ(g.h_back_us, 8.0);
  EXPECT_EQ(g.v_front_ms, 0.064);
  EXPECT_EQ(g.v_sync_ms, 0.192);
  EXPECT_EQ(g.progressive_min, 192);
  EXPECT_EQ(g.interlaced_min, 448);
}

TEST(monitor_range, refuses_malformed_ranges_naming_the_field) {
  const std::string tail = ", 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288";
  struct row {
    std::string text;
    const char* error;  // nullptr: any reason
  };
  const row rows[] = {
      {"", "unknown monitor: \"\""},
      {"generic", "unknown monitor: \"generic\""},
      {"15625-15750" + tail, "12 comma-separated fields, 14 are needed"},
      {"15625-15750" + tail + ", 448, 576, 1", "more than 14 comma-separated fields"},
      {"15750-15625" + tail + ", 448, 576",
       "field 1 (line rate) has its minimum above its maximum: \"15750-15625\""},
      // The physical bounds: 1-200 kHz, 1-1000 Hz, at most 4096 lines, and
      // blanking shorter than a line and a frame.
      {"999-15750" + tail + ", 448, 576",
       "field 1 (line rate) is outside 1000-200000 Hz: \"999-15750\""},
      {"15625-200001" + tail + ", 448, 576",
       "field 1 (line rate) is outside 1000-200000 Hz: \"15625-200001\""},
      {"15625-15750, 0.5-65, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 288, 448, 576",
       "field 2 (refresh) is outside 1-1000 Hz: \"0.5-65\""},
      {"15625-15750, 50-1000.5, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 288, 448, 576",
       "field 2 (refresh) is outside 1-1000 Hz: \"50-1000.5\""},
      {"15625-15750, 65-50, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 288, 448, 576",
       "field 2 (refresh) has its minimum above its maximum: \"65-50\""},
      {"15625-15750, 50-65, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 4097, 448, 576",
       "field 12 (progressive lines maximum) is above 4096: \"4097\""},
      {"15625-15750, 50-65, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 288, 448, 100000",
       "field 14 (interlaced lines maximum) is above 4096: \"100000\""},
      // A line at 15.75 kHz lasts 1e6 / 15750 = 63.492 us; 20 + 20 + 23.5
      // is 63.5.
      {"15625-15750, 50-65, 20, 20, 23.5, 0.064, 0.192, 1, 0, 0, 192, 288, 448, 576",
       "fields 3-5 (horizontal porches and sync) take 63.500 us, not less than a line at "
       "15.750 kHz (63.492 us)"},
      // A frame at 65 Hz lasts 1000 / 65 = 15.385 ms; 5 + 5 + 5.4 is 15.4.
      {"15625-15750, 50-65, 2, 4.7, 8, 5, 5, 5.4, 0, 0, 192, 288, 448, 576",
       "fields 6-8 (vertical porches and sync) take 15.400 ms, not less than a frame at "
       "65.000 Hz (15.385 ms)"},
      {"0.999:60", "the line rate of \"0.999:60\" is outside 1-200 kHz"},
      {"201:60", "the line rate of \"201:60\" is outside 1-200 kHz"},
      {"15:0.999", "the refresh of \"15:0.999\" is outside 1-1000 Hz"},
      {"15:60-50", "the refresh of \"15:60-50\" has its minimum above its maximum"},
      // Several ranges: the one at fault is named.
      {"15:60;16:0", "range 2: the refresh of \"16:0\" is outside 1-1000 Hz"},
      {"15:60;", "range 2 is empty"},
      {";15:60", "range 1 is empty"},
      {"15:60; ;15:60", "range 2 is empty"},
      {"15:60;16:60;17:60;18:60;19:60;20:60;21:60;22:60;23:60", "more than 8 ranges"},
      {"15:60;" + std::string(300, '1'), "range 2 is longer than 255 bytes"},
      {"15:60;generic_15", "range 2: unknown monitor: \"generic_15\""},
      {"15625-15750, 49.50-65.00, 2.000, x, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576",
       "field 4 (horizontal sync) is not a number: \"x\""},
      {"15625-15750, 49.50-65.00, 0, 4.7, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576",
       "field 3 (horizontal front porch) is not a time above zero: \"0\""},
      {"15625-15750, 49.50-65.00, 2, 4.7, 8, 0.064, 0.192, , 0, 0, 192, 288, 448, 576",
       "field 8 (vertical back porch) is empty: \"\""},
      {"15625-15750, 49.50-65.00, 2, 4.7, 8, 0.064, 0.192, 1, 2, 0, 192, 288, 448, 576",
       "field 9 (horizontal sync polarity) is not 0 (negative) or 1 (positive): \"2\""},
      {"15625-15750, 49.50-65.00, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192.5, 288, 448, 576",
       "field 11 (progressive lines minimum) is not a whole number: \"192.5\""},
      {"15625-15750, 49.50-65.00, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 288, 192, 448, 576",
       "fields 11-12 (progressive lines) are not 1 or more, minimum first"},
      {"15625-15750, 49.50-65.00, 2, 4.7, 8, 0.064, 0.192, 1, 0, 0, 192, 288, 0, 576",
       "fields 13-14 (interlaced lines) are neither 0, 0 nor 1 or more, minimum first"},
      {"15.625-15.75", nullptr}, {"15.625:", nullptr},
      {":60", nullptr}, {"-15:60", nullptr}, {"15:60:1", nullptr}, {"1e3:60", nullptr},
      {"0:60", nullptr}, {"15..6:60", nullptr}, {".:60", nullptr}, {"15:60-", nullptr},
      {"15 :60", nullptr}, {"inf:60", nullptr}, {"15-16-17:60", nullptr},
  };
  for (const row& r : rows) {
    monitor_spec m{};
    char error[160] = "";
    EXPECT_FALSE(parse_monitor(r.text.c_str(), &m, error, sizeof error)) << "[" << r.text << "]";
    if (r.error != nullptr) {
      EXPECT_STREQ(error, r.error);
    } else {
      EXPECT_NE(error[0], '\0') << r.text;
    }
  }
}

std::string verdict_for(const char* monitor_text, const timing_request& request, bool* in_range) {
  const monitor_spec monitor = spec_named(monitor_text);
  CrtTiming t{};
  float computed = 0.0f;
  EXPECT_EQ(calculate_timing(request, &t, &computed), timing_status::ok);
  char out[512];
  const size_t n =
      format_monitor_verdict(monitor, t, rates_of(t, computed), in_range, out, sizeof out);
  return std::string(out, n);
}

TEST(monitor_range, judges_computed_timings) {
  struct row {
    const char* monitor;
    timing_request request;
    bool in_range;
    const char* verdict;
  };
  const row rows[] = {
      {"generic_15", {1920, 240, 59.94f, 0, 2}, true,
       "in range for generic_15 (15.644 kHz, 59.940 Hz)"},
      {"generic_15", {320, 240, 60.0f, 0, 0}, false,
       "out of range for generic_15: line rate 14.815 kHz is below 15.625 kHz"},
      // Fewer lines than the range's minimum alone would only be a warning.
      {"arcade_31", {1920, 240, 59.94f, 0, 2}, false,
       "out of range for arcade_31: line rate 15.644 kHz is below 31.400 kHz"},
      // 15734.26 less 0.5% is 15655.5887; 59.94 less 0.5% is 59.6403.
      {"ntsc", {320, 240, 60.0f, 0, 0}, false,
       "out of range for ntsc: line rate 14.815 kHz is below 15.656 kHz; "
       "refresh 56.762 Hz is below 59.640 Hz"},
      // 1920 x 0.033 + 17 - 200 = -119.64: a front porch no tube can show.
      {"generic_15", {1920, 240, 60.0f, 200, 2}, false,
       "out of range for generic_15: horizontal front porch -119 is below 1"},
      // 560 lines at 60 Hz get the table's 533, below the active lines; the
      // porches are (533 - 560) / 2 - 16 = -29 and -27 - 3 + 29 = -1.
      {"arcade_15", {1920, 560, 59.981819f, 0, 2}, false,
       "out of range for arcade_15: vertical front porch -29 is below 1; "
       "vertical back porch -1 is below 1; vertical total 533 is below the 560 active lines"},
      {"14-15:56.5-57", {320, 240, 60.0f, 0, 0}, true,
       "in range for 14-15:56.5-57 (14.815 kHz, 56.762 Hz)"},
  };
  for (const row& r : rows) {
    bool in_range = !r.in_range;
    EXPECT_EQ(verdict_for(r.monitor, r.request, &in_range), r.verdict);
    EXPECT_EQ(in_range, r.in_range) << r.verdict;
  }
}

// Built records, to reach the edges: bounds are inclusive, values are
// compared unrounded and printed until they differ from the bound, and a
// 15 kHz tube's line counts are checked.
TEST(monitor_range, compares_unrounded_values_and_line_counts) {
  const monitor_spec generic = spec_named("generic_15");
  struct row {
    double line_rate_hz;
    double refresh_hz;
    int v_active;
    int interlaced;
    int faults;
    const char* text;
  };
  const row rows[] = {
      {15625.0, 49.5, 240, 0, 0, ""},
      {15750.0, 65.0, 240, 0, 0, ""},
      {15624.9999, 60.0, 240, 0, 1, "line rate 15.6249999 kHz is below 15.6250000 kHz"},
      {15750.0004, 65.0004, 240, 0, 2,
       "line rate 15.7500004 kHz is above 15.7500000 kHz; refresh 65.0004 Hz is above 65.0000 Hz"},
      // Fewer lines than the minimum are a warning, not a fault; more than
      // the maximum are out of range.
      {15700.0, 60.0, 191, 0, 0, ""},
      {15700.0, 60.0, 289, 0, 1, "289 active lines are above the 192-288 progressive"},
      {15700.0, 60.0, 480, 1, 0, ""},
      {15700.0, 60.0, 288, 1, 0, ""},
      {15700.0, 60.0, 577, 1, 1, "577 active lines are above the 448-576 interlaced"},
  };
  for (const row& r : rows) {
    CrtTiming t{};
    t.h_total = 1000;
    t.h_front_porch = t.h_sync = t.h_back_porch = 1;
    t.v_front_porch = t.v_sync = t.v_back_porch = 1;
    t.v_active = r.v_active;
    t.v_total = r.v_active + 3;
    t.interlaced = r.interlaced;
    scan_rates e{};
    e.line_rate_hz = r.line_rate_hz;
    e.refresh_hz = r.refresh_hz;
    const monitor_check c = check_monitor(generic, t, e);
    EXPECT_EQ(c.in_range, r.faults == 0) << r.text;
    EXPECT_EQ(c.check.faults, r.faults) << r.text;
    EXPECT_STREQ(c.check.faults_text, r.text);
    // generic_15 is meant for 192 lines or more, 448 interlaced.
    EXPECT_EQ(c.check.warnings, r.v_active < (r.interlaced != 0 ? 448 : 192) ? 1 : 0) << r.text;
  }
  const monitor_check c = check_monitor(generic, CrtTiming{}, scan_rates{});
  EXPECT_FALSE(c.in_range);
  EXPECT_EQ(c.check.faults, 8);
  EXPECT_STREQ(c.check.faults_text,
               "no line rate (horizontal total 0); no refresh (vertical total 0); "
               "horizontal front porch 0 is below 1; horizontal sync 0 is below 1; horizontal "
               "back porch 0 is below 1; vertical front porch 0 is below 1; vertical sync 0 is "
               "below 1; vertical back porch 0 is below 1");
}

// Every preset keeps the rules a range given by hand must keep, since it is
// read by name with the same reader, which refuses what breaks them; each
// range keeps its preset's name, and no name can be taken for ranges.
TEST(monitor_range, every_preset_keeps_the_rules_of_ranges_given_by_hand) {
  // The presets as the monitor sheet lists them, in its order, which is
  // the order the list of monitors shows.
  const char* const names[] = {
      "pal",   "ntsc",  "generic_15", "arcade_15", "arcade_15ex", "arcade_25", "arcade_31",
      "arcade_15_25", "arcade_15_31", "arcade_15_25_31", "m2929", "d9800", "d9400", "d9200",
      "k7000", "k7131", "m3129", "h9110", "polo", "pstar", "ms2930", "ms929", "r666b",
      "pc_31_120", "pc_70_120",
  };
  ASSERT_EQ(static_cast<size_t>(monitor_preset_count), sizeof names / sizeof names[0]);
  for (int i = 0; i < monitor_preset_count; ++i) {
    const monitor_preset& p = monitor_presets[i];
    SCOPED_TRACE(p.name);
    EXPECT_STREQ(p.name, names[i]);
    EXPECT_EQ(std::strpbrk(p.name, ",:; \t"), nullptr);
    EXPECT_NE(p.about[0], '\0');
    monitor_spec tube{};
    char error[160] = "";
    ASSERT_TRUE(parse_monitor(p.name, &tube, error, sizeof error)) << error;
    EXPECT_STREQ(tube.name, p.name);
    EXPECT_EQ(tube.range_count, 1 + std::count(p.ranges, p.ranges + std::strlen(p.ranges), ';'));
    for (int k = 0; k < tube.range_count; ++k) {
      const monitor_range& m = tube.ranges[k];
      EXPECT_STREQ(m.name, p.name);
      // Single figures are widened, so no range is a single rate.
      EXPECT_LT(m.h_min_hz, m.h_max_hz) << "range " << k + 1;
      EXPECT_LT(m.v_min_hz, m.v_max_hz) << "range " << k + 1;
    }
  }
}

// A few presets checked in full against the monitor sheet, the figures
// copied from it by hand: a single figure (pal's), positive syncs
// (m3129's), a range of many (d9800's sixth, pstar's second with its
// interlace) and a refresh above 100 Hz (pc_70_120's first). The monitors
// sold under two names read alike.
TEST(monitor_range, presets_read_as_the_monitor_sheet_gives_them) {
  struct row {
    const char* name;
    int range_count;
    int range;  // 1-based
    double rates[4];
    double times[6];
    int polarities[2];
    int lines[4];
  };
  const row rows[] = {
      // 15625 x 0.995 = 15546.875 and x 1.005 = 15703.125; 50 Hz gives
      // 49.75 and 50.25.
      {"pal", 1, 1, {15546.875, 15703.125, 49.75, 50.25},
       {1.500, 4.700, 5.800, 0.064, 0.160, 1.056}, {0, 0}, {192, 288, 448, 576}},
      {"arcade_15_31", 2, 2, {31400, 31500, 49.50, 65.00},
       {0.940, 3.770, 1.890, 0.349, 0.064, 1.017}, {0, 0}, {400, 512, 0, 0}},
      {"m3129", 3, 1, {15250, 16500, 40, 80}, {2.187, 4.688, 6.719, 0.190, 0.191, 1.018},
       {1, 1}, {192, 288, 448, 576}},
      {"m3129", 3, 3, {31000, 32000, 40, 80}, {0.636, 3.813, 1.906, 0.318, 0.064, 1.048},
       {1, 1}, {400, 512, 0, 0}},
      {"d9800", 6, 6, {34001, 38000, 40, 80}, {1.000, 3.200, 2.200, 0.020, 0.106, 0.607},
       {0, 0}, {576, 600, 0, 0}},
      {"pstar", 4, 2, {16200, 16300, 50, 65}, {0.200, 0.400, 8.000, 0.040, 0.040, 0.640},
       {0, 0}, {256, 264, 512, 528}},
      {"pc_70_120", 2, 1, {30000, 70000, 100, 130}, {2.201, 0.275, 4.678, 0.063, 0.032, 0.633},
       {0, 0}, {192, 320, 0, 0}},
  };
  for (const row& r : rows) {
    const monitor_spec tube = spec_named(r.name);
    SCOPED_TRACE(std::string(r.name) + " range " + std::to_string(r.range));
    ASSERT_EQ(tube.range_count, r.range_count);
    const monitor_range& m = tube.ranges[r.range - 1];
    const double rates[4] = {m.h_min_hz, m.h_max_hz, m.v_min_hz, m.v_max_hz};
    const double times[6] = {m.h_front_us, m.h_sync_us, m.h_back_us,
                             m.v_front_ms, m.v_sync_ms, m.v_back_ms};
    const int values[6] = {m.h_sync_positive, m.v_sync_positive, m.progressive_min,
                           m.progressive_max, m.interlaced_min, m.interlaced_max};
    for (int k = 0; k < 4; ++k) {
      EXPECT_DOUBLE_EQ(rates[k], r.rates[k]) << "rate " << k;
    }
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(times[k], r.times[k]) << "time " << k;
    }
    const int want[6] = {r.polarities[0], r.polarities[1], r.lines[0],
                         r.lines[1],      r.lines[2],      r.lines[3]};
    for (int k = 0; k < 6; ++k) {
      EXPECT_EQ(values[k], want[k]) << "value " << k;
    }
  }
  for (const auto& pair : {std::make_pair("d9400", "d9800"), std::make_pair("polo", "h9110")}) {
    const monitor_spec a = spec_named(pair.first);
    const monitor_spec b = spec_named(pair.second);
    ASSERT_EQ(a.range_count, b.range_count) << pair.first;
    for (int k = 0; k < a.range_count; ++k) {
      monitor_range same = b.ranges[k];
      same.name = a.ranges[k].name;
      EXPECT_EQ(std::memcmp(&a.ranges[k], &same, sizeof same), 0) << pair.first << " " << k + 1;
    }
  }
}

// A custom monitor of several ranges: each read in full, named after the
// whole text; the short form may be one of them.
TEST(monitor_range, reads_several_ranges) {
  const char* text =
      "15625-16200, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 1, 0, 192, 288, 448, 576;"
      " 31400-31500, 50-60, 0.94, 3.77, 1.89, 0.349, 0.064, 1.017, 0, 1, 400, 512, 0, 0 ;"
      "24-25:50-60";
  const monitor_spec tube = spec_named(text);
  ASSERT_EQ(tube.range_count, 3);
  EXPECT_STREQ(tube.name, text);
  for (const monitor_range& m : tube.ranges) {
    if (&m - tube.ranges < tube.range_count) {
      EXPECT_STREQ(m.name, text);
    }
  }
  EXPECT_EQ(tube.ranges[0].h_max_hz, 16200.0);
  EXPECT_EQ(tube.ranges[0].h_sync_positive, 1);
  EXPECT_EQ(tube.ranges[0].v_sync_positive, 0);
  EXPECT_EQ(tube.ranges[1].h_min_hz, 31400.0);
  EXPECT_EQ(tube.ranges[1].v_max_hz, 60.0);
  EXPECT_EQ(tube.ranges[1].v_sync_positive, 1);
  EXPECT_EQ(tube.ranges[1].interlaced_max, 0);
  // The short form: 24-25 kHz, and generic_15's times and lines.
  EXPECT_EQ(tube.ranges[2].h_min_hz, 24000.0);
  EXPECT_EQ(tube.ranges[2].h_max_hz, 25000.0);
  EXPECT_EQ(tube.ranges[2].h_back_us, 8.0);
  EXPECT_EQ(tube.ranges[2].progressive_max, 288);
  // Eight ranges is the most.
  EXPECT_EQ(spec_named("15:60;16:60;17:60;18:60;19:60;20:60;21:60;22:60").range_count, 8);
}

// A timing built by hand: a clock, the totals and the active lines, every
// porch and sync one or more.
display_timing built(double clock, int h_total, int v_active, int v_total, int interlaced = 0) {
  display_timing t{};
  t.h_active = h_total - 30;
  t.h_front_porch = 10;
  t.h_sync = 10;
  t.h_back_porch = 10;
  t.h_total = h_total;
  t.v_active = v_active;
  t.v_front_porch = 1;
  t.v_sync = 1;
  t.v_back_porch = v_total - v_active - 2;
  t.v_total = v_total;
  t.interlaced = interlaced;
  t.pixel_clock = clock;
  t.frame_rate = clock / h_total / v_total * (interlaced != 0 ? 2 : 1);
  return t;
}

std::string verdict_of(const char* monitor, const display_timing& t, bool* in_range) {
  char out[768];
  const size_t n =
      format_monitor_verdict(spec_named(monitor), t, rates_of(t), in_range, out, sizeof out);
  return std::string(out, n);
}

// Inside any one range passes; fewer lines than a range's minimum is a
// warning; outside all, the faults of the range with the fewest, the
// first of equals.
TEST(monitor_check, passes_inside_any_range_and_names_the_nearest) {
  const char* two_lists =
      "15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 192, 288, 0, 0;"
      "15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, 100, 200, 0, 0";
  struct row {
    const char* monitor;
    display_timing timing;
    bool in_range;
    const char* verdict;
  };
  const row rows[] = {
      // 25.175 MHz / 800 = 31.469 kHz; / 525 = 59.940 Hz; 480 lines fit
      // arcade_31's 400-512, not the 15 kHz range.
      {"arcade_15_31", built(25175000, 800, 480, 525), true,
       "in range for arcade_15_31 range 2 (31.469 kHz, 59.940 Hz)"},
      // The same rates with 240 lines: below 400, a smaller picture.
      {"arcade_15_31", built(25175000, 800, 240, 525), true,
       "in range for arcade_15_31 range 2 (31.469 kHz, 59.940 Hz); warning: 240 active lines "
       "are below the 400-512 progressive: a smaller picture"},
      // 6.4 MHz / 408 = 15.686 kHz, / 262 = 59.871 Hz.
      {"arcade_15_31", built(6400000, 408, 240, 262), true,
       "in range for arcade_15_31 range 1 (15.686 kHz, 59.871 Hz)"},
      // 20 MHz / 1000 = 20 kHz, / 333 = 60.060 Hz: one fault in each range
      // (the second also warns of its 400 lines): the first is nearest.
      {"arcade_15_31", built(20000000, 1000, 240, 333), false,
       "out of range for arcade_15_31 (nearest: range 1): line rate 20.000 kHz is above "
       "16.200 kHz"},
      // 320 lines are too many for the first range: two faults there, one
      // in the second.
      {"arcade_15_31", built(20000000, 1000, 320, 333), false,
       "out of range for arcade_15_31 (nearest: range 2): line rate 20.000 kHz is below "
       "31.400 kHz"},
      // 150 lines: a warning in the first range, none in the second, which
      // is named; a long custom name is cut to its first 60 bytes (12 + 9 +
      // 3 + 5 + 3 + 7 + 7 + 7 + 3 + 3, and a blank).
      {two_lists, built(6400000, 408, 150, 262), true,
       "in range for 15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, ... range 2 "
       "(15.686 kHz, 59.871 Hz)"},
      // Interlaced, which neither range takes, with the name cut alike.
      {two_lists, built(12800000, 816, 480, 525, 1), false,
       "out of range for 15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, 1.024, 0, 0, ... "
       "(nearest: range 1): interlaced, which 15625-15750, 49.5-65, 2, 4.7, 8, 0.064, 0.192, "
       "1.024, 0, 0, ... does not take"},
      // 144 lines at 15 kHz on one range: a warning, still in range.
      {"generic_15", built(6400000, 408, 144, 262), true,
       "in range for generic_15 (15.686 kHz, 59.871 Hz); warning: 144 active lines are below "
       "the 192-288 progressive: a smaller picture"},
      // Interlaced on a range without interlace, and too many lines, stay
      // out of range; 12.8 MHz / 816 = 15.686 kHz, x 2 / 525 = 59.757 Hz.
      {"arcade_31", built(12800000, 816, 480, 525, 1), false,
       "out of range for arcade_31: line rate 15.686 kHz is below 31.400 kHz; interlaced, which "
       "arcade_31 does not take"},
      // 6.4 MHz / 408 / 300 = 52.288 Hz, in range; 289 lines are one too many.
      {"generic_15", built(6400000, 408, 289, 300), false,
       "out of range for generic_15: 289 active lines are above the 192-288 progressive"},
  };
  for (const row& r : rows) {
    bool in_range = !r.in_range;
    EXPECT_EQ(verdict_of(r.monitor, r.timing, &in_range), r.verdict);
    EXPECT_EQ(in_range, r.in_range) << r.verdict;
  }
}

// The table is cut in place; rows are collected as the reader finds them.
std::vector<game_row> rows_of(std::string* text, table_fault* fault) {
  std::vector<game_row> rows;
  text->push_back('\0');
  *fault = read_game_table(
      &(*text)[0], text->size() - 1,
      [](const game_row& row, void* context) {
        static_cast<std::vector<game_row>*>(context)->push_back(row);
      },
      &rows);
  return rows;
}

TEST(game_table, reads_rows_and_skips_comments_and_blanks) {
  std::string text =
      "# name\twidth\theight\tfreq\n"
      "\n"
      "  \t \n"
      "pacman\t224\t288\t60.61\n"
      "Street Fighter II (World)\t\t384\t224\t59.637\t-8\n"
      "\tdefault\t1920\t240\t59.94\t0\t2\t\n"
      "  # a comment after blanks\r\n"
      "mslug\t304\t224\t59.185606\r\n"
      "pacman\t320\t240\t60";
  table_fault fault{};
  const std::vector<game_row> rows = rows_of(&text, &fault);
  EXPECT_EQ(fault.line, 0) << fault.reason;
  ASSERT_EQ(rows.size(), 5u);
  struct expected {
    const char* name;
    const char* numbers[5];
    int line;
  };
  const expected want[] = {
      {"pacman", {"224", "288", "60.61", "0", "0"}, 4},
      {"Street Fighter II (World)", {"384", "224", "59.637", "-8", "0"}, 5},
      {"default", {"1920", "240", "59.94", "0", "2"}, 6},
      {"mslug", {"304", "224", "59.185606", "0", "0"}, 8},
      {"pacman", {"320", "240", "60", "0", "0"}, 9},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_STREQ(rows[i].name, want[i].name);
    for (int k = 0; k < 5; ++k) {
      EXPECT_STREQ(rows[i].numbers[k], want[i].numbers[k]) << want[i].name << " " << k;
    }
    EXPECT_EQ(rows[i].line, want[i].line);
  }
}

TEST(game_table, names_the_first_malformed_line) {
  struct row {
    std::string text;
    int line;
    const char* reason;
  };
  const row rows[] = {
      {std::string(256, 'n') + "\t320\t240\t60\n", 1, "the name is longer than 255 bytes"},
      {"a\t320\t240\n", 1, "3 fields, 4 to 6 are needed"},
      {"ok\t1\t2\t3\n#\tx\nb\t1\t2\t3\t4\t5\t6\n", 3, "7 fields, 4 to 6 are needed"},
      // A blank beside a tab, or ending the row, is named as a blank.
      {"a\t320 \t240\t60\n", 1, "the width ends with a blank: the fields are separated by tabs alone"},
      {"a\t320\t 240\t60\n", 1, "the height starts with a blank: the fields are separated by tabs alone"},
      {"a\t320\t240\t60 \r\n", 1, "the freq ends with a blank: the fields are separated by tabs alone"},
      {"a\t32 0\t240\t60\n", 1, "the width is not a whole number"},
      // A byte-order mark is no part of the first name, and lines count
      // from it as from any first line.
      {"\xEF\xBB\xBF" "a\t320\t240\n", 1, "3 fields, 4 to 6 are needed"},
      {"a\t320\t240\t1e2\n", 1, "the freq is not a number"},
      {"a\t320\t240\t60.\t0\tx\n", 1, "the superres is not a whole number"},
      {"a\t320\t240\t.\n", 1, "the freq is not a number"},
      {"a\t320\t240\t60\nb 320 240 60\n", 2, "the fields are separated by blanks: tabs are needed"},
      // Blanks as separators would still not make a row of this one.
      {"b 320 240\n", 1, "1 fields, 4 to 6 are needed"},
      // Blanks inside a field are no excuse for too few tabs.
      {"b\t320 240 60\n", 1, "the fields are separated by blanks: tabs are needed"},
      // A NUL inside a field would cut it short for a C string reader.
      {std::string("nulrow\t3\0" "20\t240\t60\n", 19), 1, "the line holds a NUL byte"},
  };
  for (const row& r : rows) {
    std::string text = r.text;
    table_fault fault{};
    rows_of(&text, &fault);
    EXPECT_EQ(fault.line, r.line) << r.text;
    EXPECT_STREQ(fault.reason, r.reason) << r.text;
  }
}

TEST(table_check, gives_one_line_per_row_and_the_counts) {
  const monitor_spec generic = spec_named("generic_15");
  struct row {
    game_row row;
    const char* line;
  };
  const row rows[] = {
      {{"sf2", {"1920", "240", "59.94", "0", "2"}, 1},
       "sf2\t1920x240\t15.644 kHz\t59.940 Hz\tok\n"},
      {{"pacman", {"320", "240", "60", "0", "0"}, 2},
       "pacman\t320x240\t14.815 kHz\t56.762 Hz\tout: line rate 14.815 kHz is below 15.625 kHz\n"},
      {{"gap", {"320", "300", "60", "0", "0"}, 3},
       "gap\t320x300\t-\t-\tno timing: no vertical total for 300 lines at 60.000000 Hz\n"},
  };
  table_counts counts{};
  char out[512];
  for (const row& r : rows) {
    const size_t n = format_table_row(r.row, generic, &counts, out, sizeof out);
    EXPECT_EQ(std::string(out, n), r.line);
  }
  const size_t n = format_table_counts(counts, out, sizeof out);
  EXPECT_EQ(std::string(out, n), "3 games: 1 ok, 1 out of range, 1 without a timing\n");
}

// A timing given as its seventeen values, with either prefix or none: the
// totals are the sums (320 + 20 + 37 + 55 = 432, 240 + 2 + 3 + 16 = 261),
// polarity 1 is negative, and the line written from it is the line read.
TEST(timing_values, read_the_command_line_back) {
  const char* line =
      "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1";
  const char* texts[] = {
      line,
      "hdmi_timings=320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1",
      "  320\t1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1\n",
  };
  for (const char* text : texts) {
    display_timing t{};
    char error[160] = "";
    ASSERT_TRUE(parse_timing_values(text, &t, error, sizeof error)) << text << ": " << error;
    EXPECT_EQ(t.h_active, 320);
    EXPECT_EQ(t.h_front_porch, 20);
    EXPECT_EQ(t.h_sync, 37);
    EXPECT_EQ(t.h_back_porch, 55);
    EXPECT_EQ(t.h_total, 432);
    EXPECT_EQ(t.v_active, 240);
    EXPECT_EQ(t.v_front_porch, 2);
    EXPECT_EQ(t.v_sync, 3);
    EXPECT_EQ(t.v_back_porch, 16);
    EXPECT_EQ(t.v_total, 261);
    EXPECT_EQ(t.frame_rate, 60.0);
    EXPECT_EQ(t.pixel_clock, 6400000.0);
    EXPECT_EQ(t.interlaced, 0);
    EXPECT_EQ(t.h_sync_positive, 0);
    EXPECT_EQ(t.v_sync_positive, 0);
    command_text back{};
    ASSERT_TRUE(format_hdmi_timings(t, &back));
    EXPECT_STREQ(back.text, line);
  }
  // Positive syncs (0 in the line) and interlace are kept; porches below
  // one stay, for the check to name.
  display_timing t{};
  char error[160] = "";
  ASSERT_TRUE(parse_timing_values(
      "1920 0 80 224 321 480 1 -3 6 34 0 0 0 59.94 1 39814844.5 1", &t, error, sizeof error))
      << error;
  EXPECT_EQ(t.h_sync_positive, 1);
  EXPECT_EQ(t.v_sync_positive, 0);
  EXPECT_EQ(t.interlaced, 1);
  EXPECT_EQ(t.v_front_porch, -3);
  EXPECT_EQ(t.v_total, 517);
  EXPECT_EQ(t.pixel_clock, 39814844.5);
  command_text back{};
  ASSERT_TRUE(format_hdmi_timings(t, &back));
  EXPECT_STREQ(back.text,
               "vcgencmd hdmi_timings 1920 0 80 224 321 480 1 -3 6 34 0 0 0 59.940000 1 "
               "39814844.500000 1");
}

// Each text in a buffer of its own size, so that the sanitizers see a read
// past its end: a text that stops inside the prefix the reader skips.
TEST(timing_values, read_no_byte_past_the_text) {
  for (const char* text : {"vcgencmd 1", "vcgencmd ", "vcgencmd hdmi", "hdmi_timing", "v"}) {
    const size_t size = std::strlen(text) + 1;
    std::unique_ptr<char[]> exact(new char[size]);
    std::memcpy(exact.get(), text, size);
    display_timing t{};
    char error[160] = "";
    EXPECT_FALSE(parse_timing_values(exact.get(), &t, error, sizeof error)) << text;
  }
}

TEST(timing_values, refuse_malformed_values_naming_them) {
  const std::string head = "320 1 20 37 55 240 1 2 3 16 0 0 0 ";
  struct row {
    std::string text;
    const char* error;
  };
  const row rows[] = {
      {"", "0 values, 17 are needed"},
      {"vcgencmd hdmi_timings", "0 values, 17 are needed"},
      {head + "60 0 6400000", "16 values, 17 are needed"},
      {head + "60 0 6400000 1 1", "more than 17 values"},
      {"320.0 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1",
       "value 1 (horizontal active) \"320.0\" is not a whole number"},
      {"320 2 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1",
       "value 2 (horizontal sync polarity) \"2\" is not 1 (negative) or 0 (positive)"},
      {"320 1 x 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1",
       "value 3 (horizontal front porch) \"x\" is not a whole number"},
      {"320 1 20 65536 55 240 1 2 3 16 0 0 0 60 0 6400000 1",
       "value 4 (horizontal sync) \"65536\" is outside -65535 to 65535"},
      {"320 1 20 37 55 240 1 2 3 -99999999999999999999 0 0 0 60 0 6400000 1",
       "value 10 (vertical back porch) \"-99999999999999999999\" is outside -65535 to 65535"},
      {"320 1 20 37 55 240 1 2 3 16 1 0 0 60 0 6400000 1",
       "value 11 (vertical sync offset a) \"1\" is not 0, the only value carried"},
      {"320 1 20 37 55 240 1 2 3 16 0 0 2 60 0 6400000 1",
       "value 13 (pixel repetition) \"2\" is not 0, the only value carried"},
      {head + "0.5 0 6400000 1", "value 14 (frame rate) \"0.5\" is outside 1-1000 Hz"},
      {head + "1000.001 0 6400000 1", "value 14 (frame rate) \"1000.001\" is outside 1-1000 Hz"},
      {head + "1e2 0 6400000 1", "value 14 (frame rate) \"1e2\" is not a number"},
      {head + "nan 0 6400000 1", "value 14 (frame rate) \"nan\" is not a number"},
      {head + "60 2 6400000 1", "value 15 (interlaced) \"2\" is not 0 or 1"},
      {head + "60 0 0 1", "value 16 (pixel clock) \"0\" is outside 0-4294967295 Hz"},
      {head + "60 0 4294967296 1",
       "value 16 (pixel clock) \"4294967296\" is outside 0-4294967295 Hz"},
      {head + "60 0 6400000 3", "value 17 (aspect ratio) \"3\" is not 1, the only aspect ratio "
                                "carried"},
      {"hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60 0 6400000 1",
       "value 1 (horizontal active) \"hdmi_timings\" is not a whole number"},
  };
  for (const row& r : rows) {
    display_timing t{};
    char error[160] = "";
    EXPECT_FALSE(parse_timing_values(r.text.c_str(), &t, error, sizeof error)) << r.text;
    EXPECT_STREQ(error, r.error) << r.text;
  }
}

// Rows of a table: a smaller picture is "ok" with its warning; a row
// outside every range names the nearest one.
TEST(table_check, warns_of_small_pictures_and_names_the_nearest_range) {
  const monitor_spec tri = spec_named("arcade_15_25_31");
  struct row {
    game_row row;
    const char* line;
  };
  // scanfit's own 1920 x 240 at 59.94 Hz is 15.644 kHz (see the top); 1920
  // x 160 gets the same totals (2545 x 261), only fewer active lines.
  const row rows[] = {
      {{"sf2", {"1920", "240", "59.94", "0", "2"}, 1},
       "sf2\t1920x240\t15.644 kHz\t59.940 Hz\tok\n"},
      {{"gb", {"1920", "160", "59.94", "0", "2"}, 2},
       "gb\t1920x160\t15.644 kHz\t59.940 Hz\tok; warning: 160 active lines are below the "
       "192-288 progressive: a smaller picture\n"},
      // 14.815 kHz (see the top): one fault in the first range, and the
      // first of equals is named.
      {{"pacman", {"320", "240", "60", "0", "0"}, 3},
       "pacman\t320x240\t14.815 kHz\t56.762 Hz\tout: nearest range 1: line rate 14.815 kHz is "
       "below 15.625 kHz\n"},
  };
  table_counts counts{};
  char out[768];
  for (const row& r : rows) {
    const size_t n = format_table_row(r.row, tri, &counts, out, sizeof out);
    EXPECT_EQ(std::string(out, n), r.line);
  }
  EXPECT_EQ(counts.in_range, 2);
  EXPECT_EQ(counts.out_of_range, 1);
}

TEST(game_table, refuses_a_refresh_no_game_has) {
  // A plain decimal with 320 zeros is a denormal: far below 1 Hz.
  const std::string tiny = "0." + std::string(320, '0') + "1";
  const std::string rows[] = {"a\t320\t240\t0.999\n", "a\t320\t240\t1000.0001\n",
                              "a\t320\t240\t0\n", "a\t320\t240\t-60\n",
                              "a\t320\t240\t" + tiny + "\n"};
  for (const std::string& r : rows) {
    std::string text = "ok\t320\t240\t1\nok\t320\t240\t1000\n" + r;
    table_fault fault{};
    rows_of(&text, &fault);
    EXPECT_EQ(fault.line, 3) << r;
    EXPECT_STREQ(fault.reason, "the freq is outside 1-1000 Hz") << r;
  }
}

}  // namespace
