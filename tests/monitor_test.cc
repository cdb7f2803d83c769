#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scanfit_info/game_table.h"
#include "scanfit_info/monitor_range.h"
#include "scanfit_info/table_check.h"
#include "timing/calculate.h"

// Monitor ranges, the verdicts on a timing, and the game table the launcher
// hooks share with scanfit-info -t. Rates are worked out by hand from the
// totals: 6.4 MHz / 432 = 14.815 kHz for 320 x 240 at 60 Hz, and
// 39814844 Hz / 2545 = 15.644 kHz, / 261 = 59.940 Hz for its
// super-resolution form.

namespace {

TEST(monitor_range, reads_presets_and_custom_ranges) {
  struct row {
    const char* text;
    double h_min, h_max, v_min, v_max;
    int progressive_max;
  };
  const row rows[] = {
      {"generic_15", 15.625, 15.750, 49.5, 65.0, 288},
      {"arcade_15ex", 15.625, 16.5, 49.5, 65.0, 288},
      // A single figure allows 0.5% either side.
      {"ntsc", 15.65533, 15.81267, 59.6403, 60.2397, 288},
      {"pal", 15.546875, 15.703125, 49.75, 50.25, 288},
      {"arcade_25", 24.8352, 25.0848, 49.5, 65.0, 0},
      {"arcade_31", 31.4, 31.5, 49.5, 65.0, 0},
      {"15.625-15.75:49.5-65", 15.625, 15.75, 49.5, 65.0, 0},
      {"15.734:59.94", 15.65533, 15.81267, 59.6403, 60.2397, 0},
      {"31:.5-1", 30.845, 31.155, 0.5, 1.0, 0},
  };
  for (const row& r : rows) {
    monitor_range m{};
    ASSERT_TRUE(parse_monitor(r.text, &m)) << r.text;
    EXPECT_STREQ(m.name, r.text);
    EXPECT_NEAR(m.h_min_khz, r.h_min, 1e-9) << r.text;
    EXPECT_NEAR(m.h_max_khz, r.h_max, 1e-9) << r.text;
    EXPECT_NEAR(m.v_min_hz, r.v_min, 1e-9) << r.text;
    EXPECT_NEAR(m.v_max_hz, r.v_max, 1e-9) << r.text;
    EXPECT_EQ(m.progressive_max, r.progressive_max) << r.text;
  }
  for (const char* bad : {"", "generic", "15.75-15.625:49.5-65", "15.625-15.75", "15.625:",
                          ":60", "-15:60", "15:60:1", "1e3:60", "0:60", "15..6:60", ".:60",
                          "15:60-", "15 :60", "inf:60", "15-16-17:60"}) {
    monitor_range m{};
    EXPECT_FALSE(parse_monitor(bad, &m)) << "[" << bad << "]";
  }
}

std::string verdict_for(const char* monitor_text, const timing_request& request, bool* in_range) {
  monitor_range monitor{};
  EXPECT_TRUE(parse_monitor(monitor_text, &monitor));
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
       "out of range for arcade_31: line rate 15.644 kHz is below 31.400 kHz"},
      {"arcade_31", {320, 240, 60.0f, 0, 0}, false,
       "out of range for arcade_31: line rate 14.815 kHz is below 31.400 kHz"},
      // 15.734 less 0.5% is 15.65533; 59.94 less 0.5% is 59.6403.
      {"ntsc", {320, 240, 60.0f, 0, 0}, false,
       "out of range for ntsc: line rate 14.815 kHz is below 15.655 kHz; "
       "refresh 56.762 Hz is below 59.640 Hz"},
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
  monitor_range generic{};
  ASSERT_TRUE(parse_monitor("generic_15", &generic));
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
    t.v_active = r.v_active;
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
  EXPECT_EQ(format_monitor_faults(generic, empty, timing_effect{}, out, sizeof out), 3);
  EXPECT_STREQ(out,
               "no line rate (horizontal total 0); no refresh (vertical total 0); "
               "0 active lines are outside 192-288 progressive");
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
      "pacman\t320\t240\t60";
  table_fault fault{};
  const std::vector<game_row> rows = rows_of(&text, &fault);
  EXPECT_EQ(fault.line, 0) << fault.reason;
  ASSERT_EQ(rows.size(), 4u);
  struct expected {
    const char* name;
    const char* numbers[5];
    int line;
  };
  const expected want[] = {
      {"pacman", {"224", "288", "60.61", "0", "0"}, 4},
      {"Street Fighter II (World)", {"384", "224", "59.637", "-8", "0"}, 5},
      {"default", {"1920", "240", "59.94", "0", "2"}, 6},
      {"pacman", {"320", "240", "60", "0", "0"}, 7},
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
      {"a\t320\t240\t60\r\n", 1, "the freq is not a number"},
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
  monitor_range generic{};
  ASSERT_TRUE(parse_monitor("generic_15", &generic));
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
