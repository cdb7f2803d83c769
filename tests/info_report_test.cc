/*
 * Runs timing requests through the same chain of calls and compares the resulting text. report_for
 * turns a request into a CrtTiming and its unsnapped clock, formats the hdmi_timings command,
 * derives the rates and hands all of these to format_timing_report. Four tests pin a report byte
 * for byte, so a change of spacing, wording or rounding fails them. The others search for single
 * lines, or call rates_of directly on a hand-filled timing.
 */
#include "scanfit_info/report.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "timing/calculate.h"
#include "timing/command_line.h"

// Whole reports, with the rates worked out by hand from the totals and the
// snapped clocks (6.4 MHz / 432 = 14.815 kHz, 6.4 MHz / 112752 = 56.762 Hz).

namespace {

// Numbers are right-aligned under these titles: the active column ends at byte 23 and each later
// one 13 bytes further on.
const char table_header[] =
    "                 active  front porch         sync   back porch        total\n";

std::string report_for(const timing_request& request) {
  CrtTiming t{};
  float computed = 0.0f;
  // ASSERT_EQ needs a function returning void, so a failure here is recorded and the report is
  // still built and compared. computed receives the clock before snapping, while t keeps the one
  // to be used.
  EXPECT_EQ(calculate_timing(request, &t, &computed), timing_status::ok);
  command_text command{};
  EXPECT_TRUE(format_hdmi_timings(t, &command));
  char out[2048];
  const size_t n = format_timing_report(t, rates_of(t, computed), computed, command.text, nullptr, out,
                                        sizeof out);
  // The returned length bounds the text, so the comparison does not rely on a terminator in out.
  return std::string(out, n);
}

// 320+20+37+55 = 432 and 240+2+3+16 = 261, so 432 x 261 x 60 gives the computed 6,765,120 Hz. The
// command carries the snapped clock but still the requested 60 Hz, not the 56.762 Hz that results.
TEST(info_report, progressive_with_a_snapped_clock) {
  EXPECT_EQ(report_for({320, 240, 60.0f, 0, 0}),
            std::string(table_header) +
                "horizontal          320           20           37           55          432  pixels\n"
                "vertical            240            2            3           16          261  lines\n"
                "scan: progressive\n"
                "pixel clock: 6.400000 MHz (computed 6.765120 MHz, snapped to 19.2 MHz / 3)\n"
                "line rate: 14.815 kHz\n"
                "refresh: 56.762 Hz (requested 60.000 Hz, -5.40%)\n"
                "command: vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 "
                "6400000.000000 1\n");
}

// The deviation compares fields, not frames, with the request: 41.693 / 60 - 1 = -30.51%. The
// command's flag after the refresh is 1 here and 0 in the progressive reports.
TEST(info_report, interlaced_counts_fields) {
  // 864 x 533 x 60 / 2 = 13,815,360 Hz, below 14.4 MHz: 9.6 MHz. Fields per
  // second are twice 9.6 MHz / 460,512 = 41.693.
  EXPECT_EQ(report_for({640, 480, 60.0f, 0, 0}),
            std::string(table_header) +
                "horizontal          640           41           74          109          864  pixels\n"
                "vertical            480           10            3           40          533  lines\n"
                "scan: interlaced\n"
                "pixel clock: 9.600000 MHz (computed 13.815360 MHz, snapped to 19.2 MHz / 2)\n"
                "line rate: 11.111 kHz\n"
                "refresh: 41.693 Hz in fields (requested 60.000 Hz, -30.51%)\n"
                "command: vcgencmd hdmi_timings 640 1 41 74 109 480 1 10 3 40 0 0 0 60.000000 1 "
                "9600000.000000 1\n");
}

// Without a snap the clock line drops its bracketed part.
TEST(info_report, super_resolution_clock_is_kept) {
  // 39,103,020 Hz over 2497 pixels is 15.660 kHz, over 651,717 pixels 60 Hz.
  EXPECT_EQ(report_for({1920, 224, 60.0f, 30, 1}),
            std::string(table_header) +
                "horizontal         1920           50          224          303         2497  pixels\n"
                "vertical            224           10            3           24          261  lines\n"
                "scan: progressive\n"
                "pixel clock: 39.103020 MHz\n"
                "line rate: 15.660 kHz\n"
                "refresh: 60.000 Hz (requested 60.000 Hz, 0.00%)\n"
                "command: vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 0 0 60.000000 0 "
                "39103020.000000 1\n");
}

// Snapping can also raise the clock, hence the plus sign. The negative porch makes the total
// 600-26+3+3 = 580; the report is still complete, with the warnings after the command.
TEST(info_report, warns_of_what_no_display_can_show) {
  // 1119 x 580 x 56 / 2 = 18,172,560 Hz: 19.2 MHz. 17.158 kHz; fields
  // 2 x 19.2 MHz / 649,020 = 59.166 Hz, 5.65 % above 56.
  EXPECT_EQ(report_for({800, 600, 56.0f, 0, 0}),
            std::string(table_header) +
                "horizontal          800           33           93          193         1119  pixels\n"
                "vertical            600          -26            3            3          580  lines\n"
                "scan: interlaced\n"
                "pixel clock: 19.200000 MHz (computed 18.172560 MHz, snapped to 19.2 MHz / 1)\n"
                "line rate: 17.158 kHz\n"
                "refresh: 59.166 Hz in fields (requested 56.000 Hz, +5.65%)\n"
                "command: vcgencmd hdmi_timings 800 1 33 93 193 600 1 -26 3 3 0 0 0 56.000000 1 "
                "19200000.000000 1\n"
                "warning: vertical front porch is negative (-26)\n"
                "warning: vertical total 580 is below the 600 active lines\n");
}

TEST(info_report, has_no_rates_for_an_empty_line) {
  // calculate_timing must still return ok for this request. With a horizontal total of 0 there is
  // nothing to divide the clock by, so the report has to say none.
  const std::string r = report_for({0, 240, 0.0f, 0, 0});
  EXPECT_NE(r.find("line rate: none (horizontal total 0)\n"), std::string::npos) << r;
  EXPECT_NE(r.find("refresh: none (requested 0.000 Hz)\n"), std::string::npos) << r;
}

// The refresh line's deviation: none for a request that prints as 0.000,
// and no sign on a deviation that rounds to zero. 1920 x 240 at 59.94 Hz:
// 39814844 / (2545 * 261) = 59.9399979 Hz against the float 59.9399986,
// a deviation of -1e-6 %.
TEST(info_report, refresh_deviation_reads_plainly) {
  struct row {
    timing_request request;
    const char* line;
  };
  // The last three rows match only the end of the refresh line. The bracket closing right after Hz
  // proves that no percentage follows, even for 0.0004, which is not zero but prints as 0.000.
  const row rows[] = {
      {{1920, 240, 59.94f, 0, 2}, "refresh: 59.940 Hz (requested 59.940 Hz, 0.00%)\n"},
      {{320, 240, 0.0f, 0, 0}, " (requested 0.000 Hz)\n"},
      {{320, 240, 0.0004f, 0, 0}, " (requested 0.000 Hz)\n"},
      {{320, 240, -0.0004f, 0, 0}, " (requested 0.000 Hz)\n"},
  };
  for (const row& r : rows) {
    const std::string report = report_for(r.request);
    EXPECT_NE(report.find(r.line), std::string::npos) << report;
  }
}

TEST(info_report, warns_about_an_empty_or_negative_active_size) {
  EXPECT_NE(report_for({0, 240, 60.0f, 0, 0}).find("warning: active width is 0\n"),
            std::string::npos);
  EXPECT_NE(report_for({320, -5, 60.0f, 0, 0}).find("warning: active height is negative: -5\n"),
            std::string::npos);
  // An ordinary request must give no warning at all, which the two searches above could not show.
  EXPECT_EQ(report_for({320, 240, 60.0f, 0, 0}).find("warning"), std::string::npos);
}

// Equal clocks cannot be taken to mean "not snapped": 19.2 MHz / 4 is exactly 4.8 MHz, so the
// divisor must be 4.
TEST(scan_rates, a_computed_clock_equal_to_a_fixed_one_is_still_snapped) {
  CrtTiming t{};
  t.h_total = 100;
  t.v_total = 100;
  t.pixel_clock = 4800000.0f;
  EXPECT_EQ(rates_of(t, 4800000.0f).snap_divisor, 4);
  // 31.27 MHz lies above 19.2 MHz, so no whole divisor gives it, and 0 stands for no snap.
  t.pixel_clock = 31270000.0f;
  EXPECT_EQ(rates_of(t, 31270000.0f).snap_divisor, 0);
}

}  // namespace
