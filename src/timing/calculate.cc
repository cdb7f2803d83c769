#include "timing/calculate.h"

#include <cmath>

// Every step below is written in the order and the precision the results
// depend on. The horizontal values are products of integers and decimal
// factors that often land within one ulp of a whole number (340 x 0.35 is
// just under 119 in double precision), so each multiplication, addition and
// subtraction must be rounded on its own: the build turns off contraction
// into fused multiply-add (-ffp-contract=off), and nothing here may be
// reordered or merged.

namespace {

// Drops the fraction of x, as a C conversion does, but refuses values whose
// integer part does not fit in int32 (the conversion would be undefined).
bool trunc_to_int32(double x, int32_t* out) {
  if (!(x > -2147483649.0 && x < 2147483648.0)) {
    return false;  // also catches NaN
  }
  *out = static_cast<int32_t>(x);
  return true;
}

bool add(int32_t a, int32_t b, int32_t* out) { return !__builtin_add_overflow(a, b, out); }

bool sub(int32_t a, int32_t b, int32_t* out) { return !__builtin_sub_overflow(a, b, out); }

// Back porch factor of a super-resolution level, or 0 for a level that
// keeps the ordinary porches.
double superres_factor(int32_t superres) {
  switch (superres) {
    case 1: return 0.125;
    case 2: return 0.15;
    case 3: return 0.175;
    case 4: return 0.2;
    default: return 0.0;
  }
}

// Step 1: horizontal porches and sync, in double precision.
bool horizontal_timing(const timing_request& r, CrtTiming* t) {
  const int32_t w = r.width;
  const double wd = w;
  const double s = r.shift;

  int32_t sync = 0;
  int32_t front = 0;
  int32_t back = 0;
  if (!trunc_to_int32(wd * 0.117, &sync)) {
    return false;
  }

  // Wide lines and super-resolution share the front porch. The integer
  // quotients (division toward zero) are exact and added after the
  // product is rounded.
  const int32_t per_112 = w / 112;
  const int32_t per_58 = w / 58;
  const double wide_front = (wd * 0.033 + per_112) - s;
  const double factor = superres_factor(r.superres);
  if (factor != 0.0) {
    if (!trunc_to_int32(wide_front, &front) ||
        !trunc_to_int32((wd * factor + per_58) + s, &back)) {
      return false;
    }
  } else if (w < 700) {
    // The back porch takes what is left of 0.35 w after the sync and the
    // already truncated front porch, in that order.
    if (!trunc_to_int32(wd * 0.065 - s, &front) ||
        !trunc_to_int32(((wd * 0.35 - sync) - front) + s, &back)) {
      return false;
    }
  } else {
    if (!trunc_to_int32(wide_front, &front) ||
        !trunc_to_int32((wd * 0.225 + per_58) + s, &back)) {
      return false;
    }
  }

  t->h_active = w;
  t->h_front_porch = front;
  t->h_sync = sync;
  t->h_back_porch = back;
  int32_t total = 0;
  if (!add(w, front, &total) || !add(total, sync, &total) || !add(total, back, &total)) {
    return false;
  }
  t->h_total = total;
  return true;
}

// Step 2: lines per frame. Every rule whose condition holds overwrites the
// total, so the last one wins. The frame rate is compared in single
// precision and strictly: 55.0f is not above 55.
int32_t vertical_total(int32_t height, float freq) {
  const bool short_frame = height <= 240;
  const bool near_256 = height >= 251 && height <= 259;
  int32_t total = 0;
  if (short_frame) total = 261;
  if (short_frame && freq > 55.0f && freq < 58.0f) total = 280;
  if (short_frame && freq > 56.0f && freq < 58.0f) total = 282;
  if (short_frame && freq < 55.0f) total = 286;
  if (near_256 && freq > 54.0f) total = 296;
  if (height == 256 && freq > 54.0f && freq < 56.0f) total = 290;
  if (near_256 && freq > 52.0f && freq < 54.0f) total = 285;
  if (near_256 && freq < 52.0f) total = 313;
  if (height >= 261 && height <= 299) total = 318;
  if (height > 400 && freq > 56.0f) total = 533;
  if (height > 520 && freq < 57.0f) total = 580;
  if (height > 300 && freq < 56.0f) total = 615;
  if (height > 500 && freq < 56.0f) total = 624;
  return total;
}

// Step 3: vertical porches around a three-line sync.
bool vertical_timing(int32_t height, float freq, CrtTiming* t) {
  const int32_t total = vertical_total(height, freq);
  const int32_t k = height <= 300 ? 8 : 16;
  int32_t blank = 0;
  if (!sub(total, height, &blank)) {
    return false;
  }
  // Integer division rounds toward zero, also for the negative blanking
  // of line counts the table does not cover.
  const int32_t front = blank / 2 - k;
  int32_t back = 0;
  if (!sub(blank, 3, &back) || !sub(back, front, &back)) {
    return false;
  }
  t->v_active = height;
  t->v_front_porch = front;
  t->v_sync = 3;
  t->v_back_porch = back;
  t->v_total = total;
  return true;
}

// Steps 4 and 5: scan type and pixel clock, in single precision with every
// operation rounded to float, then snapping below the clock limit.
bool pixel_clock(int32_t height, float freq, CrtTiming* t, float* computed) {
  int32_t product = 0;
  if (__builtin_mul_overflow(t->h_total, t->v_total, &product)) {
    return false;
  }
  const auto p = static_cast<float>(product);
  float clock = 0.0f;
  int32_t interlaced = 0;
  if (height < 300) {
    clock = p * freq;
  } else if (height > 300) {
    interlaced = 1;
    clock = (p * freq) / 2.0f;
  }
  if (!std::isfinite(clock)) {
    return false;
  }

  *computed = clock;
  clock = snap_pixel_clock(clock);
  t->interlaced = interlaced;
  t->pixel_clock = clock;
  return true;
}

}  // namespace

bool pixel_clock_is_snapped(float clock) {
  // Compared in single precision, strictly: a clock of exactly the limit
  // is kept.
  return static_cast<float>(free_pixel_clock) > clock;
}

float snap_pixel_clock(float clock) {
  // The four clocks are 19.2 MHz divided by 4, 3, 2 and 1. Every bound and
  // clock is a whole number a float holds exactly, and the limit itself
  // (31,270,000) is even, below 2^25, so its conversion is exact too.
  if (!pixel_clock_is_snapped(clock)) {
    return clock;
  }
  if (clock < 5600000.0f) {
    return 4800000.0f;
  }
  if (clock < 8000000.0f) {
    return 6400000.0f;
  }
  if (clock < 14400000.0f) {
    return 9600000.0f;
  }
  return 19200000.0f;
}

timing_status calculate_timing(const timing_request& request, CrtTiming* timing,
                               float* computed_clock) {
  if (!std::isfinite(request.freq)) {
    return timing_status::freq_not_finite;
  }
  CrtTiming t{};
  if (!horizontal_timing(request, &t) || !vertical_timing(request.height, request.freq, &t)) {
    return timing_status::out_of_range;
  }
  t.frame_rate = request.freq;
  float computed = 0.0f;
  if (!pixel_clock(request.height, request.freq, &t, &computed)) {
    return timing_status::out_of_range;
  }
  *timing = t;
  if (computed_clock != nullptr) {
    *computed_clock = computed;
  }
  return t.v_total == 0 ? timing_status::no_vertical_total : timing_status::ok;
}
