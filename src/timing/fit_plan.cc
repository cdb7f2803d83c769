// Fitting one plan: the game's width where it reaches the target, widened
// where only that does or comes closer.
#include "timing/fit.h"

#include <cmath>
#include <cstdio>

#include "common/bounded_text.h"
#include "timing/fit_plan.h"
#include "timing/fit_limits.h"
#include "timing/fit_search.h"

namespace {

// No game's refresh needs more than this many times itself to reach a
// range: 1 Hz to 1000 Hz.
constexpr double max_multiple = 1000.0;

// The widest whole multiple of the game's width whose nominal clock at the
// range's lowest line rate stays within the stack's highest clock: two or
// more times the width, or 0.
int32_t capped_width(const fit_request& request, const monitor_range& m, int32_t w) {
  const double line_rate = m.h_min_hz;
  const double share = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6 * line_rate;
  if (!(request.max_clock_hz > 0.0) || !(share < 1.0) || !(line_rate > 0.0)) {
    return 0;
  }
  const double widest = request.max_clock_hz / line_rate * (1.0 - share);
  if (!(widest < static_cast<double>(max_fit_width))) {
    return 0;
  }
  int32_t times = static_cast<int32_t>(widest) / w;
  if (needs_even_horizontal(request.clock) && (times * w) % 2 != 0) {
    --times;
  }
  return times >= 2 ? times * w : 0;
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

int32_t super_width_for(const fit_request& request, int32_t game_width) {
  if (request.super_width > 0) {
    return request.super_width;
  }
  if (game_width >= superres_width) {
    return game_width;
  }
  int32_t times = (superres_width + game_width - 1) / game_width;
  if (needs_even_horizontal(request.clock) && (times * game_width) % 2 != 0) {
    ++times;
  }
  return times * game_width;
}

porch_limits porch_limits_for(const fit_request& request, bool interlaced) {
  return interlaced && request.stack == fit_stack::kms_dpi && request.board == pi_board::pi5
             ? pi5_dpi_interlaced_porches
             : any_porches;
}

double range_target(double refresh, const monitor_range& m, int* multiple) {
  *multiple = 1;
  if (!(refresh < m.v_min_hz)) {
    return refresh;
  }
  const double n = std::ceil(m.v_min_hz / refresh);
  if (n <= max_multiple && n * refresh <= m.v_max_hz) {
    *multiple = static_cast<int>(n);
    return n * refresh;
  }
  return refresh;
}

fit_result run_plan(const fit_request& request, const monitor_range& m, const fit_plan& plan,
                    bool full, int64_t* steps_left) {
  fit_result r{};
  r.range = plan.range;
  r.scale = plan.scale;
  r.multiple = plan.multiple;
  r.target_hz = plan.target;
  r.game_width = request.rotate ? request.height : request.width;
  r.game_height = request.rotate ? request.width : request.height;
  const int32_t w = r.game_width;
  const fit_search s = search_for(m, request, plan.lines, plan.fields, plan.target, steps_left);

  // The game's own width where it reaches the target; the wider one where
  // only that does, or comes closer, since the clocks it needs are free.
  int32_t wide_width = super_width_for(request, w);
  const bool may_widen = !request.native && wide_width != w;
  bool capped = false;
  fit_candidate native = fit_width(s, w, full && !may_widen);
  fit_candidate chosen = native;
  // A divided clock also widens for a whole divider the game's width lacks.
  const bool uneven = is_exact(s, native) && !native.whole;
  if ((!is_exact(s, native) || uneven) && may_widen) {
    fit_candidate wide = fit_width(s, wide_width, false);
    if (!wide.found && request.super_width == 0) {
      // The widest whole multiple the stack's highest clock allows.
      const int32_t narrower = capped_width(request, m, w);
      if (narrower > w && narrower < wide_width) {
        wide_width = narrower;
        wide = fit_width(s, wide_width, false);
        capped = true;
      }
    }
    if (!is_exact(s, wide) && full) {
      native = fit_width(s, w, true);
      wide = fit_width(s, wide_width, true);
    }
    const bool wins = uneven ? is_exact(s, wide) && wide.whole
                             : wide.found && (!native.found || is_exact(s, wide) ||
                                              wide.deviation < native.deviation);
    if (wins) {
      chosen = wide;
      r.superres = true;
      bounded_text why(r.reason, sizeof r.reason);
      if (!native.found) {
        why.add("no %s clock meets the monitor's rules at %d pixels", clock_model_name(s.clock), w);
      } else if (uneven) {
        why.add("at %d pixels no clock has a whole divider", w);
      } else {
        char off[32];
        format_deviation((native.t.frame_rate - s.target) / s.target, off, sizeof off);
        why.add("at %d pixels the nearest refresh is %.6f Hz, %s from the target (%.6f MHz)", w,
                native.t.frame_rate, off, native.t.pixel_clock / 1e6);
      }
      if (capped) {
        bounded_text note(r.width_note, sizeof r.width_note);
        note.add("%d (%d x %d) is as wide as %.0f MHz allows; %d needs more", wide_width,
                 wide_width / w, w, request.max_clock_hz / 1e6, super_width_for(request, w));
      } else if (wide_width % w != 0) {
        bounded_text note(r.width_note, sizeof r.width_note);
        note.add("%d is not a whole multiple of the game's %d pixels: its columns are %d or %d "
                 "pixels wide",
                 wide_width, w, wide_width / w, wide_width / w + 1);
      }
    } else {
      chosen = native;
    }
  }
  if (!chosen.found) {
    r.status = fit_status::no_timing;
    bounded_text why(r.reason, sizeof r.reason);
    why.add("no timing of %d x %d meets the monitor's rules with %s clocks", w, plan.lines,
            clock_model_name(s.clock));
    return r;
  }
  r.timing = chosen.t;
  r.divider = chosen.divider;
  if (!chosen.whole) {
    // The divider alternates between two whole periods of the parent.
    const double d = static_cast<double>(chosen.divider.d) / 256.0;
    const double whole = std::floor(d);
    bounded_text note(r.clock_note, sizeof r.clock_note);
    note.add("the pixels are uneven: the kernel divides %.1f MHz by %lld / 256 = %.3f, so the "
             "pixels are %.0f of its cycles long (%lld in 256) or %.0f (the rest), %.1f%% shorter",
             static_cast<double>(chosen.divider.parent_hz) / 1e6,
             static_cast<long long>(chosen.divider.d), d, whole + 1.0,
             static_cast<long long>(chosen.divider.d % 256), whole, 100.0 / (whole + 1.0));
  }
  r.line_rate_hz = chosen.line_rate;
  r.deviation = (chosen.t.frame_rate - s.target) / s.target;
  r.exact = is_exact(s, chosen);
  r.status = std::fabs(r.deviation) <= request.tolerance || r.exact ? fit_status::fitted
                                                                     : fit_status::off_target;
  return r;
}
