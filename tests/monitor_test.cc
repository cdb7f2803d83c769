#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanfit_info/game_table.h"
#include "timing/monitor_range.h"
#include "scanfit_info/table_check.h"
#include "timing/calculate.h"

// Monitor ranges, the verdicts on a timing, and the game table the launcher
// hooks share with scanfit-info -t. Rates are worked out by hand from the
// totals: 6.4 MHz / 432 = 14.815 kHz for 320 x 240 at 60 Hz, and
// 39814844 Hz / 2545 = 15.644 kHz, / 261 = 59.940 Hz for its
// super-resolution form.

namespace {

monitor_spec spec_named(const char* text) {
  monitor_spec spec{};
  char error[160] = "";
  EXPECT_TRUE(parse_monitor(text, &spec, error, sizeof error)) << text << ": " << error;
  return spec;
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
      {"31:.5-1", 30845, 31155, 0.5, 1.0, 2.0, 1.024, 288, 576},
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
       "field 1 (line rate) is not a rate or MIN-MAX range in Hz: \"15750-15625\""},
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
      {"15.75-15.625:49.5-65", nullptr}, {"15.625-15.75", nullptr}, {"15.625:", nullptr},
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
      format_monitor_verdict(monitor, t, effect_of(t, computed), in_range, out, sizeof out);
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
      {"arcade_31", {1920, 240, 59.94f, 0, 2}, false,
       "out of range for arcade_31: line rate 15.644 kHz is below 31.400 kHz; "
       "240 active lines are outside 400-512 progressive"},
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
  const monitor_range generic = monitor_named("generic_15");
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
      {15700.0, 60.0, 191, 0, 1, "191 active lines are outside 192-288 progressive"},
      {15700.0, 60.0, 480, 1, 0, ""},
      {15700.0, 60.0, 288, 1, 1, "288 active lines are outside 448-576 interlaced"},
  };
  for (const row& r : rows) {
    CrtTiming t{};
    t.h_total = 1000;
    t.h_front_porch = t.h_sync = t.h_back_porch = 1;
    t.v_front_porch = t.v_sync = t.v_back_porch = 1;
    t.v_active = r.v_active;
    t.v_total = r.v_active + 3;
    t.interlaced = r.interlaced;
    timing_effect e{};
    e.line_rate_hz = r.line_rate_hz;
    e.refresh_hz = r.refresh_hz;
    char out[512];
    EXPECT_EQ(format_monitor_faults(generic, t, e, out, sizeof out), r.faults) << r.text;
    EXPECT_STREQ(out, r.text);
  }
  CrtTiming empty{};
  char out[512];
  EXPECT_EQ(format_monitor_faults(generic, empty, timing_effect{}, out, sizeof out), 9);
  EXPECT_STREQ(out,
               "no line rate (horizontal total 0); no refresh (vertical total 0); "
               "0 active lines are outside 192-288 progressive; horizontal front porch 0 is "
               "below 1; horizontal sync 0 is below 1; horizontal back porch 0 is below 1; "
               "vertical front porch 0 is below 1; vertical sync 0 is below 1; vertical back "
               "porch 0 is below 1");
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
      {"a\t320 \t240\t60\n", 1, "the width is not a whole number"},
      {"a\t320\t240\t1e2\n", 1, "the freq is not a number"},
      {"a\t320\t240\t60.\t0\tx\n", 1, "the superres is not a whole number"},
      {"a\t320\t240\t.\n", 1, "the freq is not a number"},
      {"a\t320\t240\t60\nb 320 240 60\n", 2, "1 fields, 4 to 6 are needed"},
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

}  // namespace
