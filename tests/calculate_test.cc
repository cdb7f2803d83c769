#include "timing/calculate.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <ostream>

// Expected values are the known answers worked out by hand from the
// formulas, in the precision each step is done in.

namespace {

struct timing_case {
  int32_t width, height;
  float freq;
  int32_t shift, superres;
  int32_t h_front, h_sync, h_back, h_total;
  int32_t v_total, v_front, v_back;
  int32_t interlaced;
  float clock;
};

// Short names for the cases in test listings.
std::ostream& operator<<(std::ostream& os, const timing_case& c) {
  return os << c.width << "x" << c.height << "@" << c.freq << "+" << c.shift << "/" << c.superres;
}

CrtTiming calculate_ok(int32_t width, int32_t height, float freq, int32_t shift,
                       int32_t superres) {
  CrtTiming t{};
  EXPECT_EQ(calculate_timing({width, height, freq, shift, superres}, &t), timing_status::ok)
      << width << "x" << height << "@" << freq;
  return t;
}

class known_timings : public testing::TestWithParam<timing_case> {};

TEST_P(known_timings, match_every_field) {
  const timing_case& c = GetParam();
  const CrtTiming t = calculate_ok(c.width, c.height, c.freq, c.shift, c.superres);
  EXPECT_EQ(t.h_active, c.width);
  EXPECT_EQ(t.h_front_porch, c.h_front);
  EXPECT_EQ(t.h_sync, c.h_sync);
  EXPECT_EQ(t.h_back_porch, c.h_back);
  EXPECT_EQ(t.h_total, c.h_total);
  EXPECT_EQ(t.v_active, c.height);
  EXPECT_EQ(t.v_total, c.v_total);
  EXPECT_EQ(t.v_front_porch, c.v_front);
  EXPECT_EQ(t.v_sync, 3);
  EXPECT_EQ(t.v_back_porch, c.v_back);
  EXPECT_EQ(t.interlaced, c.interlaced);
  EXPECT_EQ(t.frame_rate, c.freq);
  EXPECT_EQ(t.pixel_clock, c.clock);
  // The record's own sums hold on every row.
  EXPECT_EQ(t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch, t.h_total);
  EXPECT_EQ(t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch, t.v_total);
}

INSTANTIATE_TEST_SUITE_P(
    worked_results, known_timings,
    testing::Values(
        timing_case{320, 240, 60.0f, 0, 0, 20, 37, 55, 432, 261, 2, 16, 0, 6400000.0f},
        timing_case{256, 224, 60.0f, 0, 0, 16, 29, 44, 345, 261, 10, 24, 0, 4800000.0f},
        timing_case{384, 224, 59.63f, 0, 0, 24, 44, 66, 518, 261, 10, 24, 0, 9600000.0f},
        timing_case{320, 256, 50.0f, 0, 0, 20, 37, 55, 432, 313, 20, 34, 0, 6400000.0f},
        timing_case{640, 480, 60.0f, 0, 0, 41, 74, 109, 864, 533, 10, 40, 1, 9600000.0f},
        timing_case{800, 600, 56.0f, 0, 0, 33, 93, 193, 1119, 580, -26, 3, 1, 19200000.0f},
        timing_case{1024, 256, 55.0f, 10, 0, 32, 119, 257, 1432, 290, 9, 22, 0, 19200000.0f},
        timing_case{1920, 224, 60.0f, 30, 1, 50, 224, 303, 2497, 261, 10, 24, 0, 39103020.0f},
        timing_case{1920, 224, 60.0f, 30, 2, 50, 224, 351, 2545, 261, 10, 24, 0, 39854700.0f},
        timing_case{320, 240, 60.0f, -10, 0, 30, 37, 35, 422, 261, 2, 16, 0, 6400000.0f},
        // Wide line without super-resolution: 2689 x 261 x 60 is above
        // the limit and kept. Level 5 is no level at all.
        timing_case{1920, 240, 60.0f, 0, 0, 80, 224, 465, 2689, 261, 2, 16, 0, 42109740.0f},
        timing_case{1920, 240, 60.0f, 0, 5, 80, 224, 465, 2689, 261, 2, 16, 0, 42109740.0f},
        // 400 x 0.35 rounds up to exactly 140 when rounded on its own; a
        // fused multiply-subtract keeps the deficit and gives 67.
        timing_case{400, 374, 55.017f, 0, 0, 26, 46, 68, 540, 615, 104, 134, 1, 9600000.0f}));

// Products that fall just below a whole number in double precision lose
// one pixel of back porch against exact decimal arithmetic; 320 x 0.35 is
// exactly 112 and loses nothing.
struct back_porch_case {
  int32_t width;
  int32_t back;
};

std::ostream& operator<<(std::ostream& os, const back_porch_case& c) { return os << c.width; }

class back_porch_rounding : public testing::TestWithParam<back_porch_case> {};

TEST_P(back_porch_rounding, follows_double_precision) {
  const CrtTiming t = calculate_ok(GetParam().width, 240, 60.0f, 0, 0);
  EXPECT_EQ(t.h_back_porch, GetParam().back) << "width " << GetParam().width;
}

INSTANTIATE_TEST_SUITE_P(widths, back_porch_rounding,
                         testing::Values(back_porch_case{340, 57}, back_porch_case{180, 30},
                                         back_porch_case{360, 60}, back_porch_case{660, 111},
                                         back_porch_case{680, 114}, back_porch_case{320, 55}));

struct vertical_case {
  int32_t height;
  float freq;
  int32_t v_total;
};

std::ostream& operator<<(std::ostream& os, const vertical_case& c) {
  return os << c.height << "@" << c.freq;
}

class vertical_table : public testing::TestWithParam<vertical_case> {};

TEST_P(vertical_table, last_matching_rule_wins) {
  const vertical_case& c = GetParam();
  CrtTiming t{};
  calculate_timing({320, c.height, c.freq, 0, 0}, &t);
  EXPECT_EQ(t.v_total, c.v_total) << c.height << " lines at " << c.freq;
}

INSTANTIATE_TEST_SUITE_P(
    rows_and_bounds, vertical_table,
    testing::Values(
        // 240 lines or fewer: the strict bounds around 55, 56 and 58.
        vertical_case{224, 50.0f, 286}, vertical_case{224, 55.0f, 261},
        vertical_case{224, 56.0f, 280}, vertical_case{224, 57.0f, 282},
        vertical_case{224, 58.0f, 261}, vertical_case{224, 60.0f, 261},
        vertical_case{240, 54.99f, 286}, vertical_case{240, 55.01f, 280},
        // 251 to 259 lines, and 256 in particular.
        vertical_case{256, 55.0f, 290}, vertical_case{255, 55.0f, 296},
        vertical_case{256, 56.0f, 296}, vertical_case{251, 53.0f, 285},
        vertical_case{259, 51.9f, 313}, vertical_case{261, 60.0f, 318},
        vertical_case{299, 50.0f, 318},
        // Interlaced rows.
        vertical_case{401, 56.5f, 533}, vertical_case{521, 56.0f, 580},
        vertical_case{600, 55.0f, 624}, vertical_case{500, 55.0f, 615},
        vertical_case{301, 55.9f, 615}, vertical_case{521, 57.0f, 533},
        // Gaps: no row applies.
        vertical_case{241, 60.0f, 0}, vertical_case{250, 50.0f, 0},
        vertical_case{260, 60.0f, 0}, vertical_case{300, 60.0f, 0},
        vertical_case{255, 54.0f, 0}, vertical_case{255, 52.0f, 0},
        vertical_case{350, 60.0f, 0}, vertical_case{400, 56.0f, 0},
        vertical_case{450, 56.0f, 0}));

TEST(gap_rows, are_computed_in_full_but_flagged) {
  // 300 lines: k is 8, the porches go negative, the clock of 0 snaps to
  // the lowest clock, and the scan stays progressive.
  CrtTiming t{};
  ASSERT_EQ(calculate_timing({320, 300, 60.0f, 0, 0}, &t), timing_status::no_vertical_total);
  EXPECT_EQ(t.v_total, 0);
  EXPECT_EQ(t.v_front_porch, -158);
  EXPECT_EQ(t.v_back_porch, -145);
  EXPECT_EQ(t.interlaced, 0);
  EXPECT_EQ(t.pixel_clock, 4800000.0f);

  // 350 lines: k is 16 and the scan interlaced.
  ASSERT_EQ(calculate_timing({320, 350, 60.0f, 0, 0}, &t), timing_status::no_vertical_total);
  EXPECT_EQ(t.v_front_porch, -191);
  EXPECT_EQ(t.v_back_porch, -162);
  EXPECT_EQ(t.interlaced, 1);
}

TEST(pixel_clock, zero_frame_rate_snaps_to_lowest_clock) {
  EXPECT_EQ(calculate_ok(320, 240, 0.0f, 0, 0).pixel_clock, 4800000.0f);
  EXPECT_EQ(calculate_ok(320, 240, -60.0f, 0, 0).pixel_clock, 4800000.0f);
}

TEST(pixel_clock, snapping_bounds_are_strict) {
  const float limit = 31270000.0f;
  EXPECT_EQ(snap_pixel_clock(limit), limit);
  EXPECT_EQ(snap_pixel_clock(std::nextafter(limit, 0.0f)), 19200000.0f);
  EXPECT_EQ(snap_pixel_clock(5600000.0f), 6400000.0f);
  EXPECT_EQ(snap_pixel_clock(std::nextafter(5600000.0f, 0.0f)), 4800000.0f);
  EXPECT_EQ(snap_pixel_clock(8000000.0f), 9600000.0f);
  EXPECT_EQ(snap_pixel_clock(std::nextafter(8000000.0f, 0.0f)), 6400000.0f);
  EXPECT_EQ(snap_pixel_clock(14400000.0f), 19200000.0f);
  EXPECT_EQ(snap_pixel_clock(std::nextafter(14400000.0f, 0.0f)), 9600000.0f);
}

TEST(pixel_clock, is_the_single_precision_product) {
  // 2497 x 261 = 651717; times 60 is 39103020, a multiple of 4 and so a
  // float exactly. Interlaced clocks are halved after the product.
  EXPECT_EQ(calculate_ok(1920, 224, 60.0f, 30, 1).pixel_clock, 39103020.0f);
  const CrtTiming t = calculate_ok(1920, 480, 120.0f, 0, 1);
  const float product = static_cast<float>(t.h_total * t.v_total);
  EXPECT_EQ(t.pixel_clock, (product * 120.0f) / 2.0f);
}

struct refused_case {
  int32_t width, height;
  float freq;
  int32_t shift;
  timing_status status;
};

std::ostream& operator<<(std::ostream& os, const refused_case& c) {
  return os << c.width << "x" << c.height << "@" << c.freq << "+" << c.shift;
}

class refused_inputs : public testing::TestWithParam<refused_case> {};

TEST_P(refused_inputs, give_an_error_not_a_timing) {
  const refused_case& c = GetParam();
  CrtTiming t{};
  EXPECT_EQ(calculate_timing({c.width, c.height, c.freq, c.shift, 0}, &t), c.status)
      << c.width << " " << c.height << " " << c.freq << " " << c.shift;
}

INSTANTIATE_TEST_SUITE_P(
    ranges, refused_inputs,
    testing::Values(
        refused_case{320, 240, NAN, 0, timing_status::freq_not_finite},
        refused_case{320, 240, INFINITY, 0, timing_status::freq_not_finite},
        refused_case{320, 240, -INFINITY, 0, timing_status::freq_not_finite},
        // The horizontal total overflows int32.
        refused_case{INT32_MAX, 240, 60.0f, 0, timing_status::out_of_range},
        refused_case{INT32_MIN, 240, 60.0f, 0, timing_status::out_of_range},
        // The shifted back porch does not fit an int32.
        refused_case{320, 240, 60.0f, INT32_MAX, timing_status::out_of_range},
        refused_case{320, 240, 60.0f, INT32_MIN, timing_status::out_of_range},
        // About 14 million pixels by 261 lines overflows the product.
        refused_case{10000000, 240, 60.0f, 0, timing_status::out_of_range},
        // 261 less the line count overflows.
        refused_case{320, INT32_MIN, 60.0f, 0, timing_status::out_of_range},
        // A finite rate whose clock overflows single precision.
        refused_case{320, 240, 3e38f, 0, timing_status::out_of_range}));

TEST(large_inputs, that_fit_are_still_computed) {
  // Negative porches and totals are carried with their sign.
  CrtTiming t{};
  EXPECT_EQ(calculate_timing({320, INT32_MAX, 60.0f, 0, 0}, &t), timing_status::ok);
  EXPECT_EQ(t.v_total, 533);
  EXPECT_EQ(t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch, 533);
  EXPECT_EQ(calculate_timing({1000000, 240, 60.0f, 0, 0}, &t), timing_status::ok);
}

}  // namespace
