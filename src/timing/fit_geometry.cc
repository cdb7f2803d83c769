// The picture's width, set apart from the fit. At a fixed line rate a line
// lasts the same whatever the clock, so a picture H_SIZE times as wide
// takes H_SIZE times the active time: the same active pixels at a clock
// H_SIZE times slower. The horizontal total shrinks or grows with the
// clock, and what the active time gives up or takes falls to the blanking.
#include "timing/fit_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>

#include "timing/clock_model.h"
#include "timing/fit_limits.h"

namespace {

// A porch or the sync may be no shorter than half the monitor's time for
// it, as in the fit's own search.
constexpr double least_share = 0.5;

// How far from the ideal total the search goes for a clock the output
// makes (and one that keeps the refresh exact with coarse clock steps): a
// hundredth of the total, so that the size is met to within 1%.
constexpr double total_reach = 0.01;

fit_result refuse(fit_result r, const char* reason) {
  r.status = fit_status::refused;
  std::snprintf(r.reason, sizeof r.reason, "%s", reason);
  return r;
}

// x rounded to a whole number, to an even one when asked.
int64_t rounded(double x, bool even) {
  return even ? 2 * std::llround(x / 2.0) : std::llround(x);
}

struct sized_line {
  int32_t total;
  int64_t clock;
  double refresh;
  double deviation;  ///< (refresh - target) / target
};

// The clock for a total at the fitted line rate, rounded to the output's
// steps; false when the output cannot make it or the rates leave the range.
bool line_at(const fit_result& f, const fit_request& request, const monitor_range& m,
             int32_t total, sized_line* out) {
  const display_timing& t = f.timing;
  const int64_t step = request.clock_step < 1 ? 1 : request.clock_step;
  // The fitted line rate is clock / total; the same rate on this total
  // wants total x clock / total, rounded to a step in whole numbers: with
  // totals below 2^18 and clocks below 2^40 no product leaves int64.
  const auto fitted_clock = static_cast<int64_t>(t.pixel_clock);
  const int64_t numerator = int64_t{total} * fitted_clock;
  const int64_t denominator = int64_t{t.h_total} * step;
  const int64_t clock = (2 * numerator + denominator) / (2 * denominator) * step;
  const double top = request.max_clock_hz > 0.0 ? request.max_clock_hz : max_clock_hz;
  if (clock <= 0 || static_cast<double>(clock) > top || !clock_is_made(request.clock, clock)) {
    return false;
  }
  const double line_rate = static_cast<double>(clock) / total;
  const double fields = t.interlaced != 0 ? 2.0 : 1.0;
  const double refresh = fields * line_rate / t.v_total;
  if (line_rate < m.h_min_hz || line_rate > m.h_max_hz || refresh < m.v_min_hz ||
      refresh > m.v_max_hz) {
    return false;
  }
  out->total = total;
  out->clock = clock;
  out->refresh = refresh;
  out->deviation = (refresh - f.target_hz) / f.target_hz;
  return true;
}

}  // namespace

fit_request with_geometry_shift(const fit_request& request) {
  fit_request r = request;
  const int64_t sum = int64_t{request.shift} + request.h_shift;
  r.shift = static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
  return r;
}

bool is_unit_size(double h_size) { return h_size == 0.0 || h_size == 1.0; }

fit_result sized_timing(const fit_result& fitted, const fit_request& request,
                        const monitor_range& m) {
  const double size = request.h_size;
  if (is_unit_size(size)) {
    return fitted;
  }
  char why[200];
  if (!(size >= min_h_size && size <= max_h_size)) {
    std::snprintf(why, sizeof why, "size %g is outside %g-%g", size, min_h_size, max_h_size);
    return refuse(fitted, why);
  }
  const display_timing& t = fitted.timing;
  const bool even = needs_even_horizontal(request.clock);
  const double limit = request.clock_step >= 10000 ? exact_deviation_10khz : exact_deviation;

  // The totals nearest total / size first, on either side; of those whose
  // clock the output makes, the first that reaches the target as the fit
  // did (or, where the fit did not, the first at all).
  const double ideal = t.h_total / size;
  const int64_t centre = rounded(ideal, even);
  const int64_t reach = std::llround(std::ceil(ideal * total_reach));
  const int64_t stride = even ? 2 : 1;
  sized_line best{};
  bool found = false;
  for (int64_t d = 0; d <= reach && !(found && (!fitted.exact || std::fabs(best.deviation) <= limit));
       d += stride) {
    const int64_t totals[2] = {centre - d, centre + d};
    for (int j = 0; j < (d == 0 ? 1 : 2); ++j) {
      sized_line line{};
      if (totals[j] <= t.h_active || totals[j] > max_h_total ||
          !line_at(fitted, request, m, static_cast<int32_t>(totals[j]), &line)) {
        continue;
      }
      if (!found || std::fabs(line.deviation) < std::fabs(best.deviation)) {
        best = line;
        found = true;
      }
    }
  }
  if (!found) {
    std::snprintf(why, sizeof why, "size %g needs a clock near %.6f MHz, which the output cannot make",
                  size, t.pixel_clock / size / 1e6);
    return refuse(fitted, why);
  }
  if (fitted.exact && std::fabs(best.deviation) > limit) {
    std::snprintf(why, sizeof why,
                  "size %g leaves the refresh off its target by %.1f ppm with the clock's steps",
                  size, best.deviation * 1e6);
    return refuse(fitted, why);
  }

  // The blanking shared as the fit shares it: each part the monitor's time
  // for it, all scaled alike to fill the blanking.
  const auto clock = static_cast<double>(best.clock);
  const int64_t blank = int64_t{best.total} - t.h_active;
  const double monitor_blank = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  const double scale = static_cast<double>(blank) / clock / monitor_blank;
  const int64_t front = rounded(m.h_front_us * 1e-6 * scale * clock, even);
  const int64_t sync = rounded(m.h_sync_us * 1e-6 * scale * clock, even);
  const int64_t back = blank - front - sync;
  const char* names[3] = {"front porch", "sync", "back porch"};
  const double times_us[3] = {m.h_front_us, m.h_sync_us, m.h_back_us};
  const int64_t pixels[3] = {front, sync, back};
  for (int i = 0; i < 3; ++i) {
    const double us = static_cast<double>(pixels[i]) / clock * 1e6;
    if (pixels[i] < 1 || us < least_share * times_us[i]) {
      std::snprintf(why, sizeof why,
                    "size %g leaves the %s at %.3f us, below the monitor's least of %.3f us",
                    size, names[i], us, least_share * times_us[i]);
      return refuse(fitted, why);
    }
  }

  fit_result r = fitted;
  r.timing.h_front_porch = static_cast<int32_t>(front);
  r.timing.h_sync = static_cast<int32_t>(sync);
  r.timing.h_back_porch = static_cast<int32_t>(back);
  r.timing.h_total = best.total;
  r.timing.pixel_clock = clock;
  r.timing.frame_rate = best.refresh;
  r.line_rate_hz = clock / best.total;
  r.deviation = best.deviation;
  r.exact = std::fabs(best.deviation) <= limit;
  return r;
}
