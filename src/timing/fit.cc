// The choice between the ways a monitor can show a game: each range, its
// lines scaled by a whole factor into the range's limits or kept as they
// are, progressive or interlaced. Every way is first aimed at the target
// alone; only when none reaches it are the game's own lines searched for
// the nearest refresh. One comparison, better_result, picks between them.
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

// Plans: two scaled ones (progressive and interlaced) a range, and the
// game's own lines.
constexpr int max_plans = 3 * max_monitor_ranges;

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

// Of two results, whether a is the better picture. Each rule decides only
// where the ones before it tie.
bool better_result(const fit_result& a, const fit_result& b, const monitor_spec& monitor) {
  // A timing at all.
  if (has_timing(a) != has_timing(b)) {
    return has_timing(a);
  }
  if (!has_timing(a)) {
    return false;
  }
  // The game's own refresh: reached, else within the tolerance, else
  // nearer it.
  if (a.exact != b.exact) {
    return a.exact;
  }
  if (a.status != b.status) {
    return a.status == fit_status::fitted;
  }
  if (!a.exact && a.deviation != b.deviation) {
    return std::fabs(a.deviation) < std::fabs(b.deviation);
  }
  // Progressive where the game's lines allow: no flicker for lines that
  // some range shows progressive.
  if (a.timing.interlaced != b.timing.interlaced) {
    return a.timing.interlaced == 0;
  }
  // Lines inside the range's limits: a picture the size the tube is made
  // for.
  const bool a_in = inside_limits(a.timing, monitor.ranges[a.range]);
  const bool b_in = inside_limits(b.timing, monitor.ranges[b.range]);
  if (a_in != b_in) {
    return a_in;
  }
  // The smallest factor: each game line as few tube lines as will do.
  if (a.scale != b.scale) {
    return a.scale < b.scale;
  }
  // The lowest line rate: the gentlest on the tube.
  if (a.line_rate_hz != b.line_rate_hz) {
    return a.line_rate_hz < b.line_rate_hz;
  }
  // Past all that, the range listed first.
  return a.range < b.range;
}

// The best a plan could give: the target reached at the range's lowest
// line rate. A plan whose bound is no better than a result in hand cannot
// give a better one.
fit_result bound_of(const fit_plan& p, const monitor_range& m) {
  fit_result b{};
  b.status = fit_status::fitted;
  b.exact = true;
  b.range = p.range;
  b.scale = p.scale;
  b.timing.v_active = p.lines;
  b.timing.interlaced = p.fields == 2 ? 1 : 0;
  b.line_rate_hz = m.h_min_hz;
  return b;
}

// The plans of every range: the smallest whole multiple of the game's
// lines inside the progressive limits; inside the interlaced ones only for
// a game too tall for the progressive (never interlaced to reach the
// limits); and the game's own lines, progressive up to the progressive
// maximum and interlaced above it, where no scaled plan has them already.
// The scaled plans come first, `scaled` of them; every plan of the game's
// own lines after them, `count` in all.
int candidate_plans(const fit_request& request, int32_t lines, const monitor_spec& monitor,
                    fit_plan* plans, int* scaled) {
  int count = 0;
  for (int i = 0; i < monitor.range_count && !request.no_scale; ++i) {
    const monitor_range& m = monitor.ranges[i];
    const int p = scale_into(lines, m.progressive_min, m.progressive_max);
    if (p > 0) {
      plans[count++] = plan_of(i, p, lines, 1, request.refresh, m);
    }
    const int q = request.no_interlace || lines <= m.progressive_max
                      ? 0
                      : scale_into(lines, m.interlaced_min, m.interlaced_max);
    if (q > 0) {
      plans[count++] = plan_of(i, q, lines, 2, request.refresh, m);
    }
  }
  *scaled = count;
  for (int i = 0; i < monitor.range_count; ++i) {
    const monitor_range& m = monitor.ranges[i];
    const int most =
        m.interlaced_max > 0 && !request.no_interlace ? m.interlaced_max : m.progressive_max;
    if (lines > most) {
      continue;
    }
    const int fields = lines <= m.progressive_max ? 1 : 2;
    const bool scaled_already = std::any_of(plans, plans + *scaled, [&](const fit_plan& p) {
      return p.range == i && p.scale == 1 && p.fields == fields;
    });
    if (!scaled_already) {
      plans[count++] = plan_of(i, 1, lines, fields, request.refresh, m);
    }
  }
  return count;
}

// Why the game's own lines were kept although scaling was asked for.
void note_kept_lines(int32_t lines, const monitor_spec& monitor, const fit_plan* plans, int count,
                     fit_result* r) {
  bounded_text note(r->scale_note, sizeof r->scale_note);
  if (count == 0) {
    const monitor_range& m = monitor.ranges[0];
    if (monitor.range_count == 1 && m.interlaced_max > 0 && lines <= m.progressive_max) {
      note.add("the game's %d lines are kept, fewer than the %d-%d progressive lines: no whole "
               "multiple of them lies inside those, and a game that fits %d progressive lines "
               "is not interlaced",
               lines, m.progressive_min, m.progressive_max, m.progressive_max);
    } else if (monitor.range_count == 1) {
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

// The best of the plans aimed at the target alone, `full` false; with
// `full`, the game's own lines (the plans of scale 1) searched for the
// refresh nearest the target too, and compared with `best`. The first of
// them to find no timing is kept in first_failure.
fit_result best_of(const fit_request& request, const monitor_spec& monitor, const fit_plan* plans,
                   int count, bool full, fit_result best, int64_t* steps_left,
                   fit_result* first_failure) {
  for (int i = 0; i < count; ++i) {
    const monitor_range& m = monitor.ranges[plans[i].range];
    if (full ? plans[i].scale != 1 : !better_result(bound_of(plans[i], m), best, monitor)) {
      continue;
    }
    const fit_result f = run_plan(request, m, plans[i], full, steps_left);
    if (full && !has_timing(f) && first_failure->reason[0] == '\0') {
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
  if (request.no_scale || best->scale != 1) {
    return;
  }
  const fit_plan* multiplied =
      std::find_if(plans, plans + scaled, [](const fit_plan& p) { return p.scale > 1; });
  const bool outside = !inside_limits(best->timing, monitor.ranges[best->range]);
  if ((multiplied != plans + scaled && !best->exact) || outside) {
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
    const porch_limits limits = porch_limits_for(request, t.interlaced != 0);
    const shift_refusal no = shift_vertical(&t, request.v_shift, limits);
    if (no.porch != nullptr) {
      best.status = fit_status::refused;
      std::snprintf(best.reason, sizeof best.reason,
                    "vertical shift %d leaves the %s porch at %lld lines a field%s",
                    request.v_shift, no.porch, static_cast<long long>(no.lines),
                    limits.max_front != 0
                        ? ", and a Pi 5's DPI takes 2-64 in front and under 128 behind"
                        : "");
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
  int scaled = 0;
  const int count = candidate_plans(request, h, monitor, plans, &scaled);
  // The most promising plans first, so that the bounds of the rest can
  // spare their searches.
  fit_plan order[max_plans];
  std::copy(plans, plans + count, order);
  std::stable_sort(order, order + count, [&monitor](const fit_plan& a, const fit_plan& b) {
    return better_result(bound_of(a, monitor.ranges[a.range]), bound_of(b, monitor.ranges[b.range]),
                         monitor);
  });
  fit_result none{};
  none.status = fit_status::no_timing;
  fit_result first_failure{};
  fit_result best = best_of(request, monitor, order, count, false, none, &steps_left,
                            &first_failure);
  // Nothing the whole search finds comes nearer than the target itself.
  if (!best.exact) {
    best = best_of(request, monitor, plans, count, true, best, &steps_left, &first_failure);
  }
  if (!has_timing(best)) {
    fit_result r = asked;
    r.steps = max_fit_steps - steps_left;
    return no_timing(r, h, monitor, first_failure, request.no_interlace);
  }
  note_own_lines(request, h, monitor, plans, scaled, &best);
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
