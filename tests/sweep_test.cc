#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "timing/calculate.h"
#include "timing/command_line.h"

// Invariants that hold for every accepted input, over a wide domain. The
// horizontal and vertical halves are independent, so each is swept finely
// on its own and the two together on a coarser grid.

namespace {

bool is_fixed_clock(float clock) {
  return clock == 4800000.0f || clock == 6400000.0f || clock == 9600000.0f ||
         clock == 19200000.0f;
}

// Frame rates: every whole number from 0 to 120, plus the floats on either
// side of each bound of the vertical table.
std::vector<float> frame_rates() {
  std::vector<float> rates;
  for (int f = 0; f <= 120; ++f) {
    rates.push_back(static_cast<float>(f));
    rates.push_back(static_cast<float>(f) + 0.5f);
  }
  for (float bound : {52.0f, 54.0f, 55.0f, 56.0f, 57.0f, 58.0f}) {
    rates.push_back(std::nextafter(bound, 0.0f));
    rates.push_back(std::nextafter(bound, 100.0f));
  }
  rates.push_back(59.94f);
  rates.push_back(59.63f);
  return rates;
}

// Checks one accepted timing; returns false (after reporting) on the first
// broken invariant so that a fault does not flood the log.
bool check(const timing_request& r, const CrtTiming& t, bool parse_back) {
  const bool ok =
      t.h_active == r.width && t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch == t.h_total &&
      t.v_active == r.height && t.v_sync == 3 &&
      t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch == t.v_total && t.v_total != 0 &&
      t.interlaced == (r.height > 300 ? 1 : 0) && t.frame_rate == r.freq &&
      (is_fixed_clock(t.pixel_clock) || t.pixel_clock >= 31270000.0f);
  if (!ok) {
    ADD_FAILURE() << "invariant broken at " << r.width << "x" << r.height << "@" << r.freq << "+"
                  << r.shift << "/" << r.superres;
    return false;
  }
  if (!parse_back) {
    return true;
  }
  command_text text{};
  if (!format_hdmi_timings(t, &text)) {
    ADD_FAILURE() << "command line did not fit";
    return false;
  }
  // "vcgencmd hdmi_timings" and seventeen values that read back to the
  // record's fields (the frame rate to within its six decimals).
  const char* p = text.text;
  const char prefix[] = "vcgencmd hdmi_timings ";
  if (std::strncmp(p, prefix, sizeof prefix - 1) != 0) {
    ADD_FAILURE() << text.text;
    return false;
  }
  p += sizeof prefix - 1;
  double v[17];
  for (double& value : v) {
    char* end = nullptr;
    value = std::strtod(p, &end);
    if (end == p || (*end != ' ' && *end != '\0')) {
      ADD_FAILURE() << "unreadable value in " << text.text;
      return false;
    }
    p = end;
  }
  const double want[17] = {double(t.h_active), 1, double(t.h_front_porch), double(t.h_sync),
                           double(t.h_back_porch), double(t.v_active), 1, double(t.v_front_porch),
                           double(t.v_sync), double(t.v_back_porch), 0, 0, 0,
                           double(t.frame_rate), double(t.interlaced), double(t.pixel_clock), 1};
  for (int i = 0; i < 17; ++i) {
    if (std::fabs(v[i] - want[i]) > (i == 13 ? 5e-7 : 0.0) || *p != '\0') {
      ADD_FAILURE() << "value " << i + 1 << " of " << text.text << " reads " << v[i];
      return false;
    }
  }
  return true;
}

TEST(sweep, horizontal_over_widths_shifts_and_levels) {
  for (int32_t superres = -1; superres <= 6; ++superres) {
    for (int32_t shift : {-1000, -50, -1, 0, 1, 30, 1000}) {
      for (int32_t width = -100; width <= 5000; ++width) {
        const timing_request r{width, 240, 60.0f, shift, superres};
        CrtTiming t{};
        ASSERT_EQ(calculate_timing(r, &t), timing_status::ok) << width;
        ASSERT_TRUE(check(r, t, width % 97 == 0));
      }
    }
  }
}

TEST(sweep, vertical_over_lines_and_rates) {
  for (float freq : frame_rates()) {
    for (int32_t height = -10; height <= 1200; ++height) {
      const timing_request r{320, height, freq, 0, 0};
      CrtTiming t{};
      const timing_status status = calculate_timing(r, &t);
      ASSERT_NE(status, timing_status::out_of_range) << height << "@" << freq;
      ASSERT_EQ(status == timing_status::no_vertical_total, t.v_total == 0);
      if (status == timing_status::ok) {
        ASSERT_TRUE(check(r, t, height % 13 == 0));
      }
    }
  }
}

// The line counts and rates without a vertical total, exactly as the
// README and the manual page list them.
bool documented_gap(int32_t height, float freq) {
  return (height >= 241 && height <= 250) || height == 260 || height == 300 ||
         (height >= 251 && height <= 259 && (freq == 52.0f || freq == 54.0f)) ||
         (height >= 301 && height <= 400 && freq >= 56.0f) ||
         (height >= 401 && height <= 520 && freq == 56.0f);
}

TEST(sweep, the_gaps_are_exactly_those_documented) {
  std::vector<float> rates = frame_rates();
  for (float f : {1e30f, -1e30f, 56.0001f, 55.9999f, 240.0f}) {
    rates.push_back(f);
  }
  for (float freq : rates) {
    for (int32_t height = -10; height <= 2000; ++height) {
      CrtTiming t{};
      const bool gap = calculate_timing({320, height, freq, 0, 0}, &t) ==
                       timing_status::no_vertical_total;
      ASSERT_EQ(gap, documented_gap(height, freq)) << height << " lines at " << freq << " Hz";
    }
  }
}

TEST(sweep, together_on_a_coarse_grid) {
  const std::vector<float> rates = frame_rates();
  for (int32_t width = -100; width <= 5000; width += 101) {
    for (int32_t height = -10; height <= 1200; height += 23) {
      for (size_t i = 0; i < rates.size(); i += 5) {
        for (int32_t superres : {0, 1, 4, 5}) {
          const timing_request r{width, height, rates[i], 7, superres};
          CrtTiming t{};
          // Every size has a timing but in the documented gaps, whatever
          // the width and level.
          const timing_status status = calculate_timing(r, &t);
          ASSERT_EQ(status, documented_gap(height, rates[i]) ? timing_status::no_vertical_total
                                                             : timing_status::ok)
              << width << "x" << height << "@" << rates[i] << "/" << superres;
          if (status == timing_status::ok) {
            ASSERT_TRUE(check(r, t, (width + height) % 7 == 0));
          }
        }
      }
    }
  }
}

}  // namespace
