// Fitting a game's mode to a monitor. The vertical total and the line rate
// follow from the refresh: a frame of V lines at R Hz needs a line rate of
// R x V (R x V / 2 when interlaced, R counting fields). The horizontal
// total follows from the line rate and the monitor's blanking time: at
// line rate L a blanking of B seconds takes B x L of the line, so the total
// is W / (1 - B x L). The clock is then total x line rate, rounded to
// what the clock model makes. Rather than solve each rule backwards, the
// search tries the few totals near these figures and keeps each candidate
// only when it passes every rule as built.
#include "timing/fit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "timing/bounded_text.h"

namespace {

// Largest active size fitted: far beyond any tube, small enough that no
// total leaves int32.
constexpr int32_t max_active = 16384;

// Horizontal blanking lasts 0.9 to 1.25 times the monitor's porches and
// sync; each porch and the sync half to twice its own time. Vertical
// blanking lasts at least 0.9 times the monitor's, per field.
constexpr double h_blank_min = 0.9;
constexpr double h_blank_max = 1.25;
constexpr double porch_min = 0.5;
constexpr double porch_max = 2.0;
constexpr double v_blank_min = 0.9;

// How far from the nominal horizontal total the search looks when the
// clock is free and only rounding can spoil the fit.
constexpr int32_t nearby_totals = 3;

// Most vertical totals looked at for the nearest refresh: 31.5 kHz down
// to 49.5 Hz needs 637; a custom range beyond is searched in part.
constexpr int max_lines_searched = 2048;

struct search {
  const monitor_range* m;
  clock_model clock;
  int64_t step;
  bool even;
  int32_t width;
  int32_t height;
  int fields;  // 1 progressive, 2 interlaced
  double target;
  double exact_limit;
  double h_blank_s;  // the monitor's horizontal porches and sync, in seconds
  double v_blank_s;  // its vertical ones
};

struct candidate {
  bool found;
  display_timing t;
  double line_rate;
  double deviation;  // |refresh - target| / target
  double porch_distance;
};

int32_t round_to(double x, bool even) {
  return even ? 2 * static_cast<int32_t>(std::lround(x / 2.0)) : static_cast<int32_t>(std::lround(x));
}

bool within(double value, double min, double max) { return value >= min && value <= max; }

// Builds the timing for these totals and clock and checks every rule on
// it; false when one fails.
bool build(const search& s, int32_t h_total, int32_t v_total, int64_t clock, candidate* out) {
  const monitor_range& m = *s.m;
  const int32_t w = s.width;
  if (h_total <= w || clock <= 0 || clock % s.step != 0 || !clock_is_made(s.clock, clock)) {
    return false;
  }
  if (s.even && (h_total % 2 != 0 || w % 2 != 0)) {
    return false;
  }
  // An interlaced frame has an odd total: each field gets half a line more.
  if (s.fields == 2 && v_total % 2 == 0) {
    return false;
  }
  const auto c = static_cast<double>(clock);
  const double line_rate = c / h_total;
  const double refresh = s.fields * line_rate / v_total;
  if (!within(line_rate, m.h_min_hz, m.h_max_hz) || !within(refresh, m.v_min_hz, m.v_max_hz)) {
    return false;
  }

  // Horizontal: the blanking in time, then each interval scaled alike.
  const int32_t h_blank = h_total - w;
  const double h_blank_time = h_blank / c;
  if (!within(h_blank_time, h_blank_min * s.h_blank_s, h_blank_max * s.h_blank_s)) {
    return false;
  }
  const double scale = h_blank_time / s.h_blank_s;
  const int32_t front = round_to(m.h_front_us * 1e-6 * scale * c, s.even);
  const int32_t sync = round_to(m.h_sync_us * 1e-6 * scale * c, s.even);
  const int32_t back = h_blank - front - sync;
  const double times[3] = {m.h_front_us * 1e-6, m.h_sync_us * 1e-6, m.h_back_us * 1e-6};
  const int32_t pixels[3] = {front, sync, back};
  for (int i = 0; i < 3; ++i) {
    if (pixels[i] < 1 ||
        !within(pixels[i] / c, porch_min * times[i], porch_max * times[i])) {
      return false;
    }
  }

  // Vertical: at least the monitor's blanking per field, at least a line
  // each; porch and sync from their times, the rest behind the sync.
  const int32_t v_blank = v_total - s.height;
  if (v_blank < 3 || static_cast<double>(v_blank) / s.fields / line_rate < v_blank_min * s.v_blank_s) {
    return false;
  }
  const int32_t per_field_front = round_to(m.v_front_ms * 1e-3 * line_rate, false);
  const int32_t per_field_sync = round_to(m.v_sync_ms * 1e-3 * line_rate, false);
  const int32_t v_front = s.fields * (per_field_front < 1 ? 1 : per_field_front);
  const int32_t v_sync = s.fields * (per_field_sync < 1 ? 1 : per_field_sync);
  const int32_t v_back = v_blank - v_front - v_sync;
  if (v_back < 1) {
    return false;
  }

  display_timing& t = out->t;
  t = display_timing{};
  t.h_active = w;
  t.h_front_porch = front;
  t.h_sync = sync;
  t.h_back_porch = back;
  t.h_total = h_total;
  t.v_active = s.height;
  t.v_front_porch = v_front;
  t.v_sync = v_sync;
  t.v_back_porch = v_back;
  t.v_total = v_total;
  t.frame_rate = refresh;
  t.interlaced = s.fields == 2 ? 1 : 0;
  t.pixel_clock = c;
  out->found = true;
  out->line_rate = line_rate;
  out->deviation = std::fabs(refresh - s.target) / s.target;
  out->porch_distance = std::fabs(scale - 1.0);
  return true;
}

bool is_exact(const search& s, const candidate& c) { return c.found && c.deviation <= s.exact_limit; }

// Closest to the target first; where both reach it, the fewer lines, then
// porches nearer their times.
bool better(const search& s, const candidate& a, const candidate& b) {
  if (!b.found) {
    return a.found;
  }
  if (!a.found) {
    return false;
  }
  const bool a_exact = is_exact(s, a);
  const bool b_exact = is_exact(s, b);
  if (a_exact != b_exact) {
    return a_exact;
  }
  if (!a_exact && a.deviation != b.deviation) {
    return a.deviation < b.deviation;
  }
  if (a.t.v_total != b.t.v_total) {
    return a.t.v_total < b.t.v_total;
  }
  if (a.porch_distance != b.porch_distance) {
    return a.porch_distance < b.porch_distance;
  }
  return a.deviation < b.deviation;
}

void consider(const search& s, int32_t h_total, int32_t v_total, int64_t clock, candidate* best) {
  candidate c{};
  if (build(s, h_total, v_total, clock, &c) && better(s, c, *best)) {
    *best = c;
  }
}

int64_t ceil_step(double x, int64_t step) {
  return static_cast<int64_t>(std::ceil(x / static_cast<double>(step))) * step;
}
int64_t floor_step(double x, int64_t step) {
  return static_cast<int64_t>(std::floor(x / static_cast<double>(step))) * step;
}

// The free clock nearest to total x lines x refresh that keeps the line
// rate and refresh in range; false when none does.
bool free_clock(const search& s, int32_t h_total, int32_t v_total, double refresh, int64_t* out) {
  const monitor_range& m = *s.m;
  const double pixels_per_second_at = static_cast<double>(h_total) * v_total / s.fields;
  double lo = m.h_min_hz * h_total;
  double hi = m.h_max_hz * h_total;
  lo = std::fmax(lo, m.v_min_hz * pixels_per_second_at);
  hi = std::fmin(hi, m.v_max_hz * pixels_per_second_at);
  lo = std::fmax(lo, static_cast<double>(free_clock_minimum(s.clock)));
  const int64_t low = ceil_step(lo, s.step);
  const int64_t high = floor_step(hi, s.step);
  if (low > high || high <= 0) {
    return false;
  }
  const double ideal = refresh * pixels_per_second_at;
  int64_t clock = static_cast<int64_t>(std::llround(ideal / static_cast<double>(s.step))) * s.step;
  clock = clock < low ? low : (clock > high ? high : clock);
  *out = clock;
  return true;
}

// The best candidate of one vertical total aimed at one refresh: the
// horizontal totals around the nominal one with a free clock, and each
// fixed clock with the totals on either side of its ideal.
void try_lines(const search& s, int32_t v_total, double refresh, candidate* best) {
  const double line_rate = refresh * v_total / s.fields;
  const double share = s.h_blank_s * line_rate;  // blanking's part of a line, nominally
  const int32_t step = s.even ? 2 : 1;
  if (share < 1.0) {
    const double nominal = s.width / (1.0 - share);
    const double low = s.width / (1.0 - h_blank_min * share);
    const double high = h_blank_max * share < 1.0 ? s.width / (1.0 - h_blank_max * share)
                                                  : 8.0 * s.width + 64.0;
    const int32_t centre = round_to(nominal, s.even);
    // With 1 Hz steps rounding spoils nothing, and the few totals nearest
    // the nominal one are enough. With 10 kHz steps the refresh after
    // rounding varies with the total: when aiming at the target itself,
    // the whole range is looked at, nearest first, for a total whose ideal
    // clock lies close enough to a step.
    const bool every_total = s.step != 1 && refresh == s.target;
    const auto reach = static_cast<int32_t>(
        every_total ? std::ceil(std::fmax(nominal - low, high - nominal)) + step
                    : nearby_totals * step);
    const double per_total = refresh * v_total / s.fields;  // ideal clock per pixel of total
    for (int32_t d = 0; d <= reach; d += step) {
      const int32_t totals[2] = {centre - d, centre + d};
      for (int j = 0; j < (d == 0 ? 1 : 2); ++j) {
        const int32_t h_total = totals[j];
        if (h_total < low - step || h_total > high + step) {
          continue;
        }
        if (every_total) {
          const double ideal = per_total * h_total;
          const auto step_hz = static_cast<double>(s.step);
          const double off = std::fabs(ideal - std::nearbyint(ideal / step_hz) * step_hz);
          if (off > s.exact_limit * ideal) {
            continue;  // rounding alone would spoil it
          }
        }
        int64_t clock = 0;
        if (free_clock(s, h_total, v_total, refresh, &clock)) {
          consider(s, h_total, v_total, clock, best);
        }
      }
      if (every_total && is_exact(s, *best) && best->t.v_total == v_total) {
        break;
      }
    }
  }
  int count = 0;
  const int64_t* fixed = fixed_clocks(s.clock, &count);
  for (int i = 0; i < count; ++i) {
    const double ideal = static_cast<double>(fixed[i]) / line_rate;
    const auto below = static_cast<int32_t>(std::floor(ideal));
    consider(s, below, v_total, fixed[i], best);
    consider(s, below + 1, v_total, fixed[i], best);
  }
}

// The candidate for one active width: first the vertical totals that
// reach the target itself, fewest lines first; failing that, every total
// aimed at the nearest refresh its line rate allows.
candidate fit_width(search s, int32_t width, bool full) {
  s.width = width;
  const monitor_range& m = *s.m;
  const int32_t step = s.fields;  // interlaced totals are odd
  candidate best{};
  auto first_total = [&](double lines) {
    auto v = static_cast<int32_t>(std::floor(lines)) - 1;
    if (v < s.height + 3) v = s.height + 3;
    if (s.fields == 2 && v % 2 == 0) ++v;
    return v;
  };
  const double top = std::floor(s.fields * m.h_max_hz / s.target) + 1;
  for (int32_t v = first_total(s.fields * m.h_min_hz / s.target); v <= top; v += step) {
    try_lines(s, v, s.target, &best);
    if (is_exact(s, best)) {
      return best;
    }
  }
  if (!full) {
    return best;
  }
  // Each total's nearest reachable refresh bounds what it can give: the
  // totals are visited from the nearest bound out, and the search ends
  // where no total can come closer than the best so far.
  struct aim {
    int32_t v_total;
    double refresh;
    double bound;
  };
  aim aims[max_lines_searched];
  int count = 0;
  const double last = std::floor(s.fields * m.h_max_hz / m.v_min_hz) + 1;
  for (int32_t v = first_total(0.0); v <= last && count < max_lines_searched; v += step) {
    // The refreshes this total can reach: line rate and refresh in range,
    // and a line rate slow enough that the blanking lasts long enough.
    const double blank_limit = (v - s.height) / (s.fields * v_blank_min * s.v_blank_s);
    const double lo = std::fmax(m.v_min_hz, s.fields * m.h_min_hz / v);
    const double hi = std::fmin(m.v_max_hz, s.fields * std::fmin(m.h_max_hz, blank_limit) / v);
    if (lo > hi) {
      continue;
    }
    const double refresh = s.target < lo ? lo : (s.target > hi ? hi : s.target);
    aims[count++] = aim{v, refresh, std::fabs(refresh - s.target) / s.target};
  }
  std::sort(aims, aims + count, [](const aim& a, const aim& b) {
    return a.bound != b.bound ? a.bound < b.bound : a.v_total < b.v_total;
  });
  for (int i = 0; i < count; ++i) {
    // The clock's rounding may cost a little more than the bound; a margin
    // of 0.1% keeps totals that could still win.
    if (best.found && aims[i].bound > best.deviation + 1e-3) {
      break;
    }
    try_lines(s, aims[i].v_total, aims[i].refresh, &best);
  }
  return best;
}

fit_result refuse(fit_result r, fit_status status, const char* format, long long a, long long b) {
  r.status = status;
  std::snprintf(r.reason, sizeof r.reason, format, a, b);
  return r;
}

}  // namespace

void format_deviation(double deviation, char* out, size_t size) {
  const double ppm = deviation * 1e6;
  if (std::fabs(ppm) < 1000.0) {
    // Below 0.05 ppm either way reads as no deviation, without a sign.
    std::snprintf(out, size, std::fabs(ppm) < 0.05 ? "0.0 ppm" : "%+.1f ppm", ppm);
  } else {
    std::snprintf(out, size, "%+.3f%%", deviation * 100.0);
  }
}

fit_result fit_range(const fit_request& request, const monitor_range& m) {
  fit_result r{};
  r.multiple = 1;
  r.game_width = request.rotate ? request.height : request.width;
  r.game_height = request.rotate ? request.width : request.height;
  const int32_t w = r.game_width;
  const int32_t h = r.game_height;
  if (w < 1 || h < 1 || w > max_active || h > max_active) {
    return refuse(r, fit_status::refused, "%lld x %lld is not a size that can be fitted", w, h);
  }
  if (!std::isfinite(request.refresh) || !(request.refresh > 0.0) || request.refresh > 1e6) {
    r.status = fit_status::refused;
    std::snprintf(r.reason, sizeof r.reason, "refresh %g Hz cannot be fitted", request.refresh);
    return r;
  }

  // A refresh outside the range is shown at its smallest whole multiple
  // inside it: 30 Hz becomes 60 Hz. Without one, the target stays the
  // game's own and the nearest refresh is taken below.
  r.target_hz = request.refresh;
  if (request.refresh < m.v_min_hz) {
    const double n = std::ceil(m.v_min_hz / request.refresh);
    if (n * request.refresh <= m.v_max_hz) {
      r.multiple = static_cast<int>(n);
      r.target_hz = n * request.refresh;
    }
  }

  search s{};
  s.m = &m;
  s.clock = request.clock;
  s.step = request.clock_step < 1 ? 1 : request.clock_step;
  s.even = needs_even_horizontal(request.clock);
  s.height = h;
  s.target = r.target_hz;
  s.exact_limit = s.step >= 10000 ? exact_deviation_10khz : exact_deviation;
  s.h_blank_s = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  s.v_blank_s = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * 1e-3;
  if (h <= m.progressive_max) {
    s.fields = 1;
  } else if (h <= m.interlaced_max) {
    s.fields = 2;
  } else {
    r.status = fit_status::no_timing;
    if (m.interlaced_max > 0) {
      std::snprintf(r.reason, sizeof r.reason,
                    "%d active lines are more than the monitor's %d interlaced lines", h,
                    m.interlaced_max);
    } else {
      std::snprintf(r.reason, sizeof r.reason,
                    "%d active lines are more than the monitor's %d progressive lines, and it "
                    "takes no interlace",
                    h, m.progressive_max);
    }
    return r;
  }

  // The game's own width where it reaches the target; 1920 where only
  // that does, or comes closer, since the clocks it needs are free.
  const bool may_widen = !request.native && w != superres_width;
  candidate native = fit_width(s, w, !may_widen);
  candidate chosen = native;
  if (!is_exact(s, native) && may_widen) {
    candidate wide = fit_width(s, superres_width, false);
    if (!is_exact(s, wide)) {
      native = fit_width(s, w, true);
      wide = fit_width(s, superres_width, true);
    }
    if (wide.found && (!native.found || is_exact(s, wide) || wide.deviation < native.deviation)) {
      chosen = wide;
      r.superres = true;
      bounded_text why(r.reason, sizeof r.reason);
      if (!native.found) {
        why.add("no %s clock meets the monitor's rules at %d pixels", clock_model_name(s.clock), w);
      } else {
        char off[32];
        format_deviation((native.t.frame_rate - s.target) / s.target, off, sizeof off);
        why.add("at %d pixels the nearest refresh is %.6f Hz, %s from the target (%.6f MHz)", w,
                native.t.frame_rate, off, native.t.pixel_clock / 1e6);
      }
    } else {
      chosen = native;
    }
  }
  if (!chosen.found) {
    r.status = fit_status::no_timing;
    bounded_text why(r.reason, sizeof r.reason);
    why.add("no timing of %d x %d meets the monitor's rules with %s clocks", w, h,
            clock_model_name(s.clock));
    return r;
  }

  // The shift moves the picture: pixels from the front porch to the back,
  // the total unchanged.
  display_timing t = chosen.t;
  const int64_t front = int64_t{t.h_front_porch} - request.shift;
  const int64_t back = int64_t{t.h_back_porch} + request.shift;
  if (front < 1 || back < 1) {
    return refuse(r, fit_status::refused,
                  front < 1 ? "shift %lld leaves the front porch at %lld pixels"
                            : "shift %lld leaves the back porch at %lld pixels",
                  request.shift, front < 1 ? front : back);
  }
  if (s.even && request.shift % 2 != 0) {
    return refuse(r, fit_status::refused,
                  "shift %lld makes the porches odd, and a Pi 4's HDMI drops such modes (%lld)",
                  request.shift, front);
  }
  t.h_front_porch = static_cast<int32_t>(front);
  t.h_back_porch = static_cast<int32_t>(back);

  r.timing = t;
  r.line_rate_hz = chosen.line_rate;
  r.deviation = (t.frame_rate - s.target) / s.target;
  r.exact = is_exact(s, chosen);
  r.status = std::fabs(r.deviation) <= request.tolerance || r.exact ? fit_status::fitted
                                                                     : fit_status::off_target;
  return r;
}

fit_result fit_timing(const fit_request& request, const monitor_spec& monitor) {
  return fit_range(request, monitor.ranges[0]);
}
