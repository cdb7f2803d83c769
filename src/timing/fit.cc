// The choice between the ways a monitor can show a game: each range, its
// lines scaled by a whole factor into the range's limits or kept as they
// are, progressive or interlaced. The plans are tried in the order of
// preference, so that the first one to reach the target usually ends the
// search.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "common/bounded_text.h"
#include "timing/fit.h"
#include "timing/fit_geometry.h"
#include "timing/fit_limits.h"
#include "timing/fit_plan.h"
#include "timing/fit_vertical.h"
#include "timing/refresh_limits.h"

namespace {

// Plans: two scaled ones (progressive and interlaced) a range.
constexpr int max_plans = 2 * max_monitor_ranges;

fit_result refuse(fit_result r, fit_status status, const char* format, long long a, long long b) {
  r.status = status;
  std::snprintf(r.reason, sizeof r.reason, format, a, b);
  return r;
}

// The smallest whole multiple of `lines` inside [min, max], or 0.
int scale_into(int32_t lines, int min, int max) {
  if (max < 1 || min > max) {
    return 0;
  }
  const int64_t k = min <= lines ? 1 : (int64_t{min} + lines - 1) / lines;
  const int64_t scaled = k * lines;
  return scaled <= max && scaled <= max_active ? static_cast<int>(k) : 0;
}

fit_plan plan_of(int range, int k, int32_t lines, int fields, double refresh,
                 const monitor_range& m) {
  fit_plan p{};
  p.range = range;
  p.scale = k;
  p.lines = k * lines;
  p.fields = fields;
  p.target = range_target(refresh, m, &p.multiple);
  return p;
}

// True when the lines lie inside the limits of their scan on the range.
bool inside_limits(const display_timing& t, const monitor_range& m) {
  const bool interlaced = t.interlaced != 0;
  const int min = interlaced ? m.interlaced_min : m.progressive_min;
  const int max = interlaced ? m.interlaced_max : m.progressive_max;
  return t.v_active >= min && t.v_active <= max;
}

bool has_timing(const fit_result& r) {
  return r.status == fit_status::fitted || r.status == fit_status::off_target;
}

// Of two results with a timing, whether a is the better picture: the
// target reached, then within the tolerance, then nearer it; lines inside
// the limits; progressive; the smallest scale; the lowest line rate.
bool better_result(const fit_result& a, const fit_result& b, const monitor_spec& monitor) {
  if (!has_timing(b)) {
    return has_timing(a);
  }
  if (!has_timing(a)) {
    return false;
  }
  if (a.exact != b.exact) {
    return a.exact;
  }
  if (a.status != b.status) {
    return a.status == fit_status::fitted;
  }
  if (a.status == fit_status::off_target && a.deviation != b.deviation) {
    return std::fabs(a.deviation) < std::fabs(b.deviation);
  }
  const bool a_in = inside_limits(a.timing, monitor.ranges[a.range]);
  const bool b_in = inside_limits(b.timing, monitor.ranges[b.range]);
  if (a_in != b_in) {
    return a_in;
  }
  if (a.timing.interlaced != b.timing.interlaced) {
    return a.timing.interlaced == 0;
  }
  if (a.scale != b.scale) {
    return a.scale < b.scale;
  }
  if (a.line_rate_hz != b.line_rate_hz) {
    return a.line_rate_hz < b.line_rate_hz;
  }
  return std::fabs(a.deviation) < std::fabs(b.deviation);
}

// The scaled plans of every range, in the order of preference: progressive
// first, then the smallest scale, then the range's order.
int scaled_plans(const fit_request& request, int32_t lines, const monitor_spec& monitor,
                 fit_plan* plans) {
  int count = 0;
  for (int i = 0; i < monitor.range_count; ++i) {
    const monitor_range& m = monitor.ranges[i];
    const int p = scale_into(lines, m.progressive_min, m.progressive_max);
    if (p > 0) {
      plans[count++] = plan_of(i, p, lines, 1, request.refresh, m);
    }
    const int q = request.no_interlace ? 0 : scale_into(lines, m.interlaced_min, m.interlaced_max);
    if (q > 0) {
      plans[count++] = plan_of(i, q, lines, 2, request.refresh, m);
    }
  }
  std::stable_sort(plans, plans + count, [](const fit_plan& a, const fit_plan& b) {
    return a.fields != b.fields ? a.fields < b.fields : a.scale < b.scale;
  });
  return count;
}

// Why the game's own lines were kept although scaling was asked for.
void note_kept_lines(int32_t lines, const monitor_spec& monitor, const fit_plan* plans, int count,
                     fit_result* r) {
  bounded_text note(r->scale_note, sizeof r->scale_note);
  if (count == 0) {
    if (monitor.range_count == 1) {
      const monitor_range& m = monitor.ranges[0];
      note.add("the game's %d lines are kept: no whole multiple of them lies inside %d-%d "
               "progressive",
               lines, m.progressive_min, m.progressive_max);
      note.add(m.interlaced_max > 0 ? " or %d-%d interlaced lines" : " lines",
               m.interlaced_min, m.interlaced_max);
    } else {
      note.add("the game's %d lines are kept: no whole multiple of them lies inside the line "
               "limits of any of the monitor's %d ranges",
               lines, monitor.range_count);
    }
    return;
  }
  const fit_plan& p = plans[0];
  const char* scan = p.fields == 2 ? "interlaced" : "progressive";
  if (p.scale > 1) {
    note.add("the game's %d lines are kept: %d lines (%d x %d, %s) reach no timing at %.6f Hz",
             lines, p.lines, p.scale, lines, scan, p.target);
  } else {
    note.add("the game's %d lines reach no timing at %.6f Hz inside the line limits (%s)", lines,
             p.target, scan);
  }
  if (monitor.range_count > 1) {
    note.add(" on range %d", p.range + 1);
  }
}

// No timing on any range: the reason of the one range, or of the first
// that takes the lines at all.
fit_result no_timing(fit_result r, int32_t lines, const monitor_spec& monitor,
                     const fit_result& first, bool no_interlace) {
  r.status = fit_status::no_timing;
  if (first.reason[0] != '\0') {
    std::snprintf(r.reason, sizeof r.reason, "%s", first.reason);
    return r;
  }
  int most = 0;
  int most_progressive = 0;
  for (int i = 0; i < monitor.range_count; ++i) {
    most = std::max(most, monitor.ranges[i].interlaced_max);
    most_progressive = std::max(most_progressive, monitor.ranges[i].progressive_max);
  }
  if (no_interlace && most > 0) {
    std::snprintf(r.reason, sizeof r.reason,
                  "%d active lines are more than the monitor's %d progressive lines, and the "
                  "stack takes no interlace",
                  lines, most_progressive);
  } else if (most > 0) {
    std::snprintf(r.reason, sizeof r.reason,
                  "%d active lines are more than the monitor's %d interlaced lines", lines, most);
  } else {
    std::snprintf(r.reason, sizeof r.reason,
                  "%d active lines are more than the monitor's %d progressive lines, and it "
                  "takes no interlace",
                  lines, most_progressive);
  }
  return r;
}

// The request itself, before any search: a size, a refresh and a
// super-resolution width that can be fitted. A result with the game's
// size set, refused when one of them cannot.
fit_result checked_request(const fit_request& request) {
  fit_result r{};
  r.status = fit_status::fitted;
  r.multiple = 1;
  r.scale = 1;
  r.game_width = request.rotate ? request.height : request.width;
  r.game_height = request.rotate ? request.width : request.height;
  const int32_t w = r.game_width;
  const int32_t h = r.game_height;
  if (w < 1 || h < 1 || w > max_active || h > max_active) {
    return refuse(r, fit_status::refused, "%lld x %lld is not a size that can be fitted", w, h);
  }
  if (!refresh_in_bounds(request.refresh)) {
    r.status = fit_status::refused;
    std::snprintf(r.reason, sizeof r.reason, "refresh %g Hz is outside %g-%g Hz", request.refresh,
                  min_refresh_hz, max_refresh_hz);
    return r;
  }
  if (request.super_width < 0 || request.super_width > max_fit_width) {
    return refuse(r, fit_status::refused, "super-resolution width %lld is outside 1-%lld",
                  request.super_width, max_fit_width);
  }
  r.target_hz = request.refresh;
  return r;
}

// The best exact fit of the scaled plans, or a result that is not exact.
// The first group of plans (same scan, same scale) to reach the target
// wins; inside it, the lowest line rate.
fit_result best_scaled(const fit_request& request, const monitor_spec& monitor,
                       const fit_plan* plans, int count, int64_t* steps_left) {
  fit_result best{};
  best.status = fit_status::no_timing;
  for (int i = 0; i < count; ++i) {
    if (best.exact &&
        (plans[i].fields != plans[i - 1].fields || plans[i].scale != plans[i - 1].scale)) {
      break;
    }
    const fit_result f =
        run_plan(request, monitor.ranges[plans[i].range], plans[i], false, steps_left);
    if (f.exact && better_result(f, best, monitor)) {
      best = f;
    }
  }
  return best;
}

// The game's own lines on every range that takes them, at the refresh
// nearest the target: the best result, or no timing with the reason of
// the first range that found none.
fit_result best_own_lines(const fit_request& request, int32_t h, const monitor_spec& monitor,
                          int64_t* steps_left, fit_result* first_failure) {
  fit_result best{};
  best.status = fit_status::no_timing;
  for (int i = 0; i < monitor.range_count; ++i) {
    const monitor_range& m = monitor.ranges[i];
    const int most =
        m.interlaced_max > 0 && !request.no_interlace ? m.interlaced_max : m.progressive_max;
    if (h > most) {
      continue;
    }
    const fit_plan p = plan_of(i, 1, h, h <= m.progressive_max ? 1 : 2, request.refresh, m);
    const fit_result f = run_plan(request, m, p, true, steps_left);
    if (!has_timing(f) && first_failure->reason[0] == '\0') {
      *first_failure = f;
    }
    if (better_result(f, best, monitor)) {
      best = f;
    }
  }
  return best;
}

// The note on the game's own lines kept: said when a whole multiple was
// possible but reached nothing, or when none lies inside the limits and
// the lines kept do not either.
void note_own_lines(const fit_request& request, int32_t h, const monitor_spec& monitor,
                    const fit_plan* plans, int scaled, fit_result* best) {
  if (request.no_scale) {
    return;
  }
  const fit_plan* multiplied =
      std::find_if(plans, plans + scaled, [](const fit_plan& p) { return p.scale > 1; });
  const bool outside = !inside_limits(best->timing, monitor.ranges[best->range]);
  if (multiplied != plans + scaled || outside) {
    note_kept_lines(h, monitor, multiplied != plans + scaled ? multiplied : plans,
                    scaled == 0 ? 0 : 1, best);
  }
}

// The shifts move the picture: pixels from the front porch to the back,
// and lines, the totals unchanged. The result refused when a porch would
// not survive a shift.
fit_result shifted(fit_result best, const fit_request& request) {
  display_timing& t = best.timing;
  const int64_t front = int64_t{t.h_front_porch} - request.shift;
  const int64_t back = int64_t{t.h_back_porch} + request.shift;
  if (front < 1 || back < 1) {
    return refuse(best, fit_status::refused,
                  front < 1 ? "shift %lld leaves the front porch at %lld pixels"
                            : "shift %lld leaves the back porch at %lld pixels",
                  request.shift, front < 1 ? front : back);
  }
  if (needs_even_horizontal(request.clock) && request.shift % 2 != 0) {
    return refuse(best, fit_status::refused,
                  "shift %lld makes the porches odd, and a Pi 4's HDMI drops such modes (%lld)",
                  request.shift, front);
  }
  t.h_front_porch = static_cast<int32_t>(front);
  t.h_back_porch = static_cast<int32_t>(back);
  if (request.v_shift != 0) {
    const shift_refusal no = shift_vertical(&t, request.v_shift);
    if (no.porch != nullptr) {
      best.status = fit_status::refused;
      std::snprintf(best.reason, sizeof best.reason,
                    "vertical shift %d leaves the %s porch at %lld lines a field",
                    request.v_shift, no.porch, static_cast<long long>(no.lines));
    }
  }
  return best;
}

}  // namespace

fit_result fit_timing(const fit_request& request, const monitor_spec& monitor) {
  const fit_result asked = checked_request(request);
  if (asked.status == fit_status::refused) {
    return asked;
  }
  const int32_t h = asked.game_height;
  int64_t steps_left = max_fit_steps;
  fit_plan plans[max_plans];
  const int scaled = request.no_scale ? 0 : scaled_plans(request, h, monitor, plans);
  fit_result best = best_scaled(request, monitor, plans, scaled, &steps_left);
  if (!best.exact) {
    fit_result first_failure{};
    best = best_own_lines(request, h, monitor, &steps_left, &first_failure);
    if (!has_timing(best)) {
      fit_result none = asked;
      none.steps = max_fit_steps - steps_left;
      return no_timing(none, h, monitor, first_failure, request.no_interlace);
    }
    note_own_lines(request, h, monitor, plans, scaled, &best);
  }
  best.steps = max_fit_steps - steps_left;
  // The sync pulses as the range has them.
  best.timing.h_sync_positive = monitor.ranges[best.range].h_sync_positive;
  best.timing.v_sync_positive = monitor.ranges[best.range].v_sync_positive;
  best = sized_timing(best, request, monitor.ranges[best.range]);
  if (best.status == fit_status::refused) {
    return best;
  }
  return shifted(best, with_geometry_shift(request));
}
