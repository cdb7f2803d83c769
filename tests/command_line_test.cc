/*
 * Pins the exact text of the vcgencmd line. Requests go through calculate_timing, then
 * format_hdmi_timings, so a changed figure in either shows up here; the last test fills the timing
 * by hand instead.
 */
#include "timing/command_line.h"

#include <gtest/gtest.h>

#include <cstring>

#include "timing/calculate.h"

namespace {

std::string command_for(const timing_request& request) {
  CrtTiming t{};
  calculate_timing(request, &t);
  command_text out{};
  EXPECT_TRUE(format_hdmi_timings(t, &out));
  return out.text;
}

TEST(command_line, formats_the_seventeen_values) {
  EXPECT_EQ(command_for({320, 240, 60.0f, 0, 0}),
            "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 60.000000 0 6400000.000000 1");
  // A clock that was not snapped keeps its single-precision value.
  EXPECT_EQ(command_for({1920, 224, 60.0f, 30, 1}),
            "vcgencmd hdmi_timings 1920 1 50 224 303 224 1 10 3 24 0 0 0 60.000000 0 "
            "39103020.000000 1");
  // The 1 after the frame rate marks this mode as interlaced.
  EXPECT_EQ(command_for({640, 480, 60.0f, 0, 0}),
            "vcgencmd hdmi_timings 640 1 41 74 109 480 1 10 3 40 0 0 0 60.000000 1 9600000.000000 1");
}

TEST(command_line, prints_the_single_precision_frame_rate) {
  // The float nearest 59.94 is about 59.9399986, hence 59.939999 at six decimals.
  EXPECT_EQ(command_for({320, 240, 59.94f, 0, 0}),
            "vcgencmd hdmi_timings 320 1 20 37 55 240 1 2 3 16 0 0 0 59.939999 0 6400000.000000 1");
}

TEST(command_line, keeps_the_sign_of_negative_porches) {
  EXPECT_EQ(command_for({320, 300, 60.0f, 0, 0}),
            "vcgencmd hdmi_timings 320 1 20 37 55 300 1 -158 3 -145 0 0 0 60.000000 0 "
            "4800000.000000 1");
}

TEST(command_line, widest_values_still_fit) {
  CrtTiming t{};
  t.h_active = t.h_front_porch = t.h_sync = t.h_back_porch = INT32_MIN;
  t.v_active = t.v_front_porch = t.v_sync = t.v_back_porch = INT32_MIN;
  t.interlaced = INT32_MIN;
  t.frame_rate = t.pixel_clock = -3.4028235e38f;
  command_text out{};
  ASSERT_TRUE(format_hdmi_timings(t, &out));
  // The command and its space take 22, the gaps between values 16, nine INT32_MIN 99, two floats
  // of 47 characters 94, and six single digits 6: 237.
  EXPECT_EQ(std::strlen(out.text), 237u);
}

}  // namespace
