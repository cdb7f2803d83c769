// The search for one timing. The vertical total and the line rate follow
// from the refresh: a frame of V lines at R Hz needs a line rate of R x V
// (R x V / 2 when interlaced, R counting fields). The horizontal total
// follows from the line rate and the monitor's blanking time: at line rate
// L a blanking of B seconds takes B x L of the line, so the total is
// W / (1 - B x L). The clock is then total x line rate, rounded to what
// the clock model makes. Rather than solve each rule backwards, the search
// tries the few totals near these figures and keeps each candidate only
// when it passes every rule as built. Every figure is checked before it
// becomes a whole number, and every loop has a fixed bound.
#include "timing/fit_search.h"

#include <algorithm>
#include <cmath>

#include "timing/fit_limits.h"
#include "timing/fit_vertical.h"

namespace {

// Horizontal blanking lasts 0.9 to 1.25 times the monitor's porches and
// sync; each porch and the sync half to twice its own time. Vertical
// blanking lasts at least 0.9 times the monitor's, per field.
constexpr double h_blank_min = 0.9;
constexpr double h_blank_max = 1.25;
constexpr double porch_min = 0.5;
constexpr double porch_max = 2.0;
constexpr double v_blank_min = 0.9;

// Farthest a picture may sit from the centre, in lines a field.
constexpr double centre_tolerance = 1.5;

// Vertical totals a divided clock tries beyond the first exact one with a
// fractional divider, for one with a whole divider.
constexpr int max_fractional_totals = 8;

// How far from the nominal horizontal total the search looks when the
// clock is free and only rounding can spoil the fit.
constexpr int32_t nearby_totals = 3;

// Takes one step of the fit's budget; false when it is spent.
bool take_step(const fit_search& s) {
  if (*s.steps_left <= 0) {
    return false;
  }
  --*s.steps_left;
  return true;
}

// Rounds a pixel count, to an even one when asked; false when it is no
// count at all.
bool round_pixels(double x, bool even, int32_t* out) {
  if (!even) {
    return whole_in_range(x, out);
  }
  int32_t half = 0;
  if (!whole_in_range(x / 2.0, &half)) {
    return false;
  }
  *out = 2 * half;
  return true;
}

bool within(double value, double min, double max) { return value >= min && value <= max; }

// An interlaced frame has an odd total, each field half a line more than
// its whole lines. That is the frame the tube gets on every stack: the
// legacy firmware makes it as given, and under KMS the kernel makes fields
// of half a mode's lines and one more, whether the mode is the odd total
// itself or RetroArch's doubling of its whole lines per field.
bool total_fits_scan(const fit_search& s, int32_t v_total) {
  return s.fields != 2 || v_total % 2 != 0;
}

// A clock asked for and the clock the output makes of it, with the
// parent and divider of a DPI clock.
struct asked_clock {
  int64_t asked;
  int64_t made;
  dpi_divider how;
};

// What the output makes of the clock asked.
asked_clock made_of(const fit_search& s, int64_t clock) {
  asked_clock a{clock, clock, dpi_divider{clock, 256}};
  if (is_dpi_model(s.clock)) {
    a.made = dpi_clock_made(s.clock, clock, &a.how);
  }
  return a;
}

// Whether the horizontal blanking of a total at the clock made lasts
// 0.9 to 1.25 times the monitor's; its length in seconds is set.
bool blanking_fits(const fit_search& s, int32_t width, int32_t h_total, double c,
                   double* seconds) {
  const int32_t h_blank = h_total - width;
  *seconds = h_blank / c;
  return within(*seconds, h_blank_min * s.h_blank_s, h_blank_max * s.h_blank_s);
}

// Builds the timing for these totals and clock and checks every rule on
// it; false when one fails. Writes *out only when every rule holds.
bool build(const fit_search& s, int32_t width, int32_t h_total, int32_t v_total,
           const asked_clock& asked, fit_candidate* out) {
  const int64_t clock = asked.asked;
  const monitor_range& m = *s.m;
  const int32_t w = width;
  if (h_total <= w || h_total > max_h_total || clock <= 0 || asked.made <= 0) {
    return false;
  }
  // Every rule holds for the clock the output makes of the one asked. The
  // horizontal blanking in time first: most totals tried fail it.
  const auto c = static_cast<double>(asked.made);
  double h_blank_time = 0.0;
  if (!blanking_fits(s, w, h_total, c, &h_blank_time)) {
    return false;
  }
  const int32_t h_blank = h_total - w;
  if (v_total > max_v_total || clock % s.step != 0 || !clock_is_made(s.clock, clock)) {
    return false;
  }
  if (s.even && (h_total % 2 != 0 || w % 2 != 0)) {
    return false;
  }
  if (!total_fits_scan(s, v_total)) {
    return false;
  }
  const bool divided = is_dpi_model(s.clock);
  if (c > s.max_clock) {
    return false;
  }
  const double line_rate = c / h_total;
  const double refresh = s.fields * line_rate / v_total;
  if (!within(line_rate, m.h_min_hz, m.h_max_hz) || !within(refresh, m.v_min_hz, m.v_max_hz)) {
    return false;
  }

  // Horizontal: each interval scaled alike.
  const double scale = h_blank_time / s.h_blank_s;
  int32_t front = 0;
  int32_t sync = 0;
  if (!round_pixels(m.h_front_us * 1e-6 * scale * c, s.even, &front) ||
      !round_pixels(m.h_sync_us * 1e-6 * scale * c, s.even, &sync)) {
    return false;
  }
  const int64_t back = int64_t{h_blank} - front - sync;
  const double times[3] = {m.h_front_us * 1e-6, m.h_sync_us * 1e-6, m.h_back_us * 1e-6};
  const int64_t pixels[3] = {front, sync, back};
  for (int i = 0; i < 3; ++i) {
    if (pixels[i] < 1 ||
        !within(static_cast<double>(pixels[i]) / c, porch_min * times[i], porch_max * times[i])) {
      return false;
    }
  }

  // Vertical: at least the monitor's blanking per field, centred.
  const int32_t v_blank = v_total - s.height;
  if (v_blank < 3 ||
      static_cast<double>(v_blank) / s.fields / line_rate < v_blank_min * s.v_blank_s) {
    return false;
  }
  vertical_blanking v{};
  if (!centred_vertical(v_total, s.height, s.fields, line_rate, m, s.porches, &v)) {
    return false;
  }

  display_timing& t = out->t;
  t = display_timing{};
  t.h_active = w;
  t.h_front_porch = front;
  t.h_sync = sync;
  t.h_back_porch = static_cast<int32_t>(back);
  t.h_total = h_total;
  t.v_active = s.height;
  t.v_front_porch = v.front;
  t.v_sync = v.sync;
  t.v_back_porch = v.back;
  t.v_total = v_total;
  t.frame_rate = refresh;
  t.interlaced = s.fields == 2 ? 1 : 0;
  t.pixel_clock = static_cast<double>(clock);
  t.made_clock = divided ? c : 0.0;
  out->divider = asked.how;
  out->whole = asked.how.d % 256 == 0;
  out->found = true;
  out->line_rate = line_rate;
  out->deviation = std::fabs(refresh - s.target) / s.target;
  out->porch_distance = std::fabs(scale - 1.0);
  // Half the difference between the lines beyond the monitor's times
  // behind the sync and in front of it.
  const double fields = s.fields;
  const double in_front = v.front / fields - m.v_front_ms * 1e-3 * line_rate;
  const double behind = (v.sync + v.back) / fields - (m.v_sync_ms + m.v_back_ms) * 1e-3 * line_rate;
  out->centred = std::fabs(behind - in_front) / 2.0 <= centre_tolerance;
  return true;
}

// Closest to the target first; where both reach it, the fewer lines, then
// porches nearer their times.
bool better(const fit_search& s, const fit_candidate& a, const fit_candidate& b) {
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
  if (a_exact && is_dpi_model(s.clock)) {
    // A divided clock: a whole divider first (every pixel the same
    // width), then within 2 ppm where the grid allows.
    if (a.whole != b.whole) {
      return a.whole;
    }
    const bool a_tight = a.deviation <= exact_deviation;
    const bool b_tight = b.deviation <= exact_deviation;
    if (a_tight != b_tight) {
      return a_tight;
    }
  }
  if (a.centred != b.centred) {
    return a.centred;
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

// Left unset: build sets every field of it that better reads, and only
// then is it compared. Most totals fail a rule, and clearing it first
// costs more than looking at them.
void consider_clock(const fit_search& s, int32_t width, int32_t h_total, int32_t v_total,
                    const asked_clock& asked, fit_candidate* best) {
  fit_candidate c;  // NOLINT(cppcoreguidelines-pro-type-member-init)
  if (build(s, width, h_total, v_total, asked, &c) && better(s, c, *best)) {
    *best = c;
  }
}

void consider(const fit_search& s, int32_t width, int32_t h_total, int32_t v_total, int64_t clock,
              fit_candidate* best) {
  consider_clock(s, width, h_total, v_total, made_of(s, clock), best);
}

// The free clock nearest to total x lines x refresh that keeps the line
// rate and refresh in range; false when none does.
bool free_clock(const fit_search& s, int32_t h_total, int32_t v_total, double refresh,
                int64_t* out) {
  const monitor_range& m = *s.m;
  const double pixels_per_second_at = static_cast<double>(h_total) * v_total / s.fields;
  double lo = m.h_min_hz * h_total;
  double hi = m.h_max_hz * h_total;
  lo = std::fmax(lo, m.v_min_hz * pixels_per_second_at);
  hi = std::fmin(hi, m.v_max_hz * pixels_per_second_at);
  lo = std::fmax(lo, static_cast<double>(free_clock_minimum(s.clock)));
  hi = std::fmin(hi, s.max_clock);
  if (!(lo <= hi)) {
    return false;
  }
  // Below 1e12 Hz every figure here is a whole number of steps in int64.
  const auto step = static_cast<double>(s.step);
  const auto low = static_cast<int64_t>(std::ceil(lo / step)) * s.step;
  const auto high = static_cast<int64_t>(std::floor(hi / step)) * s.step;
  if (low > high || high <= 0) {
    return false;
  }
  const double ideal = std::fmin(refresh * pixels_per_second_at, s.max_clock);
  int64_t clock = static_cast<int64_t>(std::llround(ideal / step)) * s.step;
  clock = clock < low ? low : (clock > high ? high : clock);
  *out = clock;
  return true;
}

// The kHz a DPI mode asks for the kernel to make floor(P x 256 / d) from
// parent P: the highest whole number of steps at or below that rate,
// since D = floor(P x 256 / asked) must come out as d; false where no
// step does, or the kernel would take the other parent for it.
bool dpi_asked(const fit_search& s, int64_t parent, int64_t d, asked_clock* asked) {
  if (d < 256 || d > 4095) {
    return false;
  }
  const int64_t rate = parent * 256 / d;
  const int64_t r = rate / s.step * s.step;
  dpi_divider how{};
  if (r < 1 || dpi_clock_made(s.clock, r, &how) != rate || how.d != d) {
    return false;
  }
  *asked = asked_clock{r, rate, how};
  return true;
}

// Considers the DPI clocks nearest an ideal clock: the dividers on either
// side of it from each parent, each asked as the kHz that makes it. The
// quotient is positive and below 4096 where it is used, so dropping its
// fraction is the floor.
void consider_dpi(const fit_search& s, int32_t width, int32_t h_total, int32_t v_total,
                  double ideal, fit_candidate* best) {
  int count = 0;
  const int64_t* parents = dpi_parents(s.clock, &count);
  for (int i = 0; i < count; ++i) {
    const double q = static_cast<double>(parents[i]) * 256.0 / ideal;
    if (!(q >= 255.0 && q < 4096.0)) {
      continue;
    }
    const auto d0 = static_cast<int64_t>(q);
    for (const int64_t d : {d0, d0 + 1}) {
      asked_clock asked{};
      if (dpi_asked(s, parents[i], d, &asked)) {
        consider_clock(s, width, h_total, v_total, asked, best);
      }
    }
  }
}

// Whether a divided clock comes within the exact limit of an ideal
// clock: the rates of the two dividers on either side of it, from each
// parent, whole Hz rounded down as the kernel makes them. A quick look,
// in doubles, that spares building the clocks far from it. Every quotient
// here is positive and below 2^40, where dropping the fraction is the
// floor, and far cheaper than calling it.
bool dpi_near(const fit_search& s, double ideal) {
  for (int i = 0; i < s.parent_count; ++i) {
    // Dividers of 256 to 4095 only: the one at or below the ideal rate's
    // and the next. Outside [255, 4096) neither is one.
    const double q = s.parents_256[i] / ideal;
    if (!(q >= 255.0 && q < 4096.0)) {
      continue;
    }
    const auto d = static_cast<double>(static_cast<int64_t>(q));
    if (d >= 256.0) {
      const auto rate = static_cast<double>(static_cast<int64_t>(s.parents_256[i] / d));
      if (std::fabs(rate - ideal) / ideal <= s.exact_limit) {
        return true;
      }
    }
    if (d < 4095.0) {
      const auto rate = static_cast<double>(static_cast<int64_t>(s.parents_256[i] / (d + 1.0)));
      if (std::fabs(ideal - rate) / ideal <= s.exact_limit) {
        return true;
      }
    }
  }
  return false;
}

// A cheaper look that dpi_near can only pass where this one does. With
// q = P x 256 / ideal, the divider D makes floor(P x 256 / D), within a
// hertz of P x 256 / D, which lies ideal x |q - D| / D from the ideal
// clock; so a rate within the limit needs |q - D| at most D x (limit +
// 1 / ideal), D at most q + 1 and the ideal clock above 1 MHz where q is
// below 4096. The 1% covers the rounding.
bool dpi_may_be_near(const fit_search& s, double ideal) {
  for (int i = 0; i < s.parent_count; ++i) {
    const double q = s.parents_256[i] / ideal;
    if (!(q >= 255.0 && q < 4096.0)) {
      continue;
    }
    const double fraction = q - static_cast<double>(static_cast<int64_t>(q));
    const double off = fraction < 0.5 ? fraction : 1.0 - fraction;
    if (off <= (q + 1.0) * (s.exact_limit + 1e-6) * 1.01) {
      return true;
    }
  }
  return false;
}

// The horizontal totals of one vertical total aimed at the target with a
// divided clock, from the nominal one out, as try_lines looks at them:
// the divided clocks near each total's ideal one, where they reach it,
// until a total gives an exact timing of these lines. The steps taken are
// those try_lines would take one by one, the caller having made sure the
// budget holds them all. The loop is try_lines' own, without a step and a
// look at the best candidate for every total.
void consider_dpi_totals(const fit_search& s, int32_t width, int32_t v_total, int32_t centre,
                         int32_t reach, int32_t step, double lowest, double highest,
                         double per_total, fit_candidate* best) {
  bool done = is_exact(s, *best) && best->t.v_total == v_total;
  int32_t d = 0;
  for (; d <= reach; d += step) {
    const int32_t totals[2] = {centre - d, centre + d};
    for (int j = 0; j < (d == 0 ? 1 : 2); ++j) {
      const int32_t h_total = totals[j];
      if (h_total < lowest || h_total > highest) {
        continue;
      }
      const double ideal = per_total * h_total;
      if (dpi_may_be_near(s, ideal) && dpi_near(s, ideal)) {
        consider_dpi(s, width, h_total, v_total, ideal, best);
        done = is_exact(s, *best) && best->t.v_total == v_total;
      }
    }
    if (done) {
      break;
    }
  }
  // The last d looked at: where it stopped, or the last one below reach.
  const int32_t last = d <= reach ? d : d - step;
  *s.steps_left -= 1 + 2 * int64_t{last / step};
}

// The whole dividers of each DPI parent, n = 1 to 15, with the totals on
// either side of each one's ideal: the clocks that make every pixel the
// same width.
void consider_whole_dividers(const fit_search& s, int32_t width, int32_t v_total,
                             double line_rate, fit_candidate* best) {
  for (int i = 0; i < s.whole_count && take_step(s); ++i) {
    const auto made = static_cast<double>(s.whole_made[i]);
    int32_t below = 0;
    if (!whole_in_range(std::floor(made / line_rate), &below) || below > max_h_total) {
      continue;
    }
    // Neither total leaves room for blanking.
    if (below + 1 <= width) {
      continue;
    }
    // Most of them are far from the width's clock: their blanking is
    // looked at before the rest.
    const asked_clock asked{s.whole_asked[i], s.whole_made[i], s.whole_how[i]};
    double seconds = 0.0;
    for (const int32_t h_total : {below, below + 1}) {
      if (blanking_fits(s, width, h_total, made, &seconds)) {
        consider_clock(s, width, h_total, v_total, asked, best);
      }
    }
  }
}

// The whole dividers some kHz asks for, from each parent.
void find_whole_dividers(fit_search* s) {
  int count = 0;
  const int64_t* parents = dpi_parents(s->clock, &count);
  s->parent_count = count;
  for (int i = 0; i < count; ++i) {
    s->parents_256[i] = static_cast<double>(parents[i] * 256);
  }
  s->whole_count = 0;
  for (int i = 0; i < count; ++i) {
    for (int64_t n = 1; n <= 15; ++n) {
      asked_clock asked{};
      if (dpi_asked(*s, parents[i], 256 * n, &asked)) {
        s->whole_asked[s->whole_count] = asked.asked;
        s->whole_made[s->whole_count] = asked.made;  // parent / n, whole Hz rounded down
        s->whole_how[s->whole_count] = asked.how;
        ++s->whole_count;
      }
    }
  }
}

// The best candidate of one vertical total aimed at one refresh: the
// horizontal totals around the nominal one with a free clock, and each
// fixed clock with the totals on either side of its ideal.
void try_lines(const fit_search& s, int32_t width, int32_t v_total, double refresh,
               fit_candidate* best) {
  const double line_rate = refresh * v_total / s.fields;
  const double share = s.h_blank_s * line_rate;  // blanking's part of a line, nominally
  const int32_t step = s.even ? 2 : 1;
  int32_t centre = 0;
  if (share < 1.0 && round_pixels(width / (1.0 - share), s.even, &centre) &&
      centre <= max_h_total) {
    const double nominal = width / (1.0 - share);
    const double low = width / (1.0 - h_blank_min * share);
    const double high = h_blank_max * share < 1.0 ? width / (1.0 - h_blank_max * share)
                                                  : 8.0 * width + 64.0;
    // With 1 Hz steps rounding spoils nothing, and the few totals nearest
    // the nominal one are enough. With 10 kHz steps the refresh after
    // rounding varies with the total: when aiming at the target itself,
    // the whole range is looked at, nearest first, for a total whose ideal
    // clock lies close enough to a step.
    const bool every_total = s.step != 1 && refresh == s.target;
    const double spread = std::fmin(std::ceil(std::fmax(nominal - low, high - nominal)),
                                    static_cast<double>(max_h_reach) * step);
    const int32_t reach = every_total ? static_cast<int32_t>(spread) + step : nearby_totals * step;
    const double per_total = refresh * v_total / s.fields;  // ideal clock per pixel of total
    // Every total at once, when the budget holds all their steps.
    const bool at_once = every_total && is_dpi_model(s.clock) &&
                         *s.steps_left >= 1 + 2 * int64_t{reach / step};
    if (at_once) {
      consider_dpi_totals(s, width, v_total, centre, reach, step, low - step, high + step,
                          per_total, best);
    }
    for (int32_t d = 0; !at_once && d <= reach; d += step) {
      const int32_t totals[2] = {centre - d, centre + d};
      for (int j = 0; j < (d == 0 ? 1 : 2); ++j) {
        const int32_t h_total = totals[j];
        if (!take_step(s)) {
          return;
        }
        if (h_total < low - step || h_total > high + step) {
          continue;
        }
        const double ideal = per_total * h_total;
        if (is_dpi_model(s.clock)) {
          // The divided clocks near the ideal one, where they can reach it.
          const bool near = !every_total || dpi_near(s, ideal);
          if (near) {
            consider_dpi(s, width, h_total, v_total, ideal, best);
          }
          continue;
        }
        if (every_total) {
          const auto step_hz = static_cast<double>(s.step);
          const double off = std::fabs(ideal - std::nearbyint(ideal / step_hz) * step_hz);
          if (off > s.exact_limit * ideal) {
            continue;  // rounding alone would spoil it
          }
        }
        int64_t clock = 0;
        if (free_clock(s, h_total, v_total, refresh, &clock)) {
          consider(s, width, h_total, v_total, clock, best);
        }
      }
      if (every_total && is_exact(s, *best) && best->t.v_total == v_total) {
        break;
      }
    }
  }
  if (is_dpi_model(s.clock)) {
    consider_whole_dividers(s, width, v_total, line_rate, best);
  }
  int count = 0;
  const int64_t* fixed = fixed_clocks(s.clock, &count);
  for (int i = 0; i < count && take_step(s); ++i) {
    int32_t below = 0;
    if (!whole_in_range(std::floor(static_cast<double>(fixed[i]) / line_rate), &below) ||
        below > max_h_total) {
      continue;
    }
    consider(s, width, below, v_total, fixed[i], best);
    consider(s, width, below + 1, v_total, fixed[i], best);
  }
}

// The first vertical total worth a look for a line count: one below it,
// at least the active lines and three, of the scan's parity; 0 when the
// count is no total.
int32_t first_total(const fit_search& s, double lines) {
  int32_t v = 0;
  if (!whole_in_range(std::floor(lines), &v) || v > max_v_total) {
    return 0;
  }
  v -= 1;
  if (v < s.height + 3) v = s.height + 3;
  if (!total_fits_scan(s, v)) ++v;
  return v;
}

// The totals whose line rate at this refresh is in range, and long enough
// for the blanking: [first, last], or last below first when none.
void totals_at(const fit_search& s, double refresh, int32_t* first, int32_t* last) {
  const monitor_range& m = *s.m;
  *first = 1;
  *last = 0;
  // Blanking of B seconds a field at V lines takes B x R x V lines of V,
  // so V needs height / (1 - 0.9 B R) lines at least.
  const double share = v_blank_min * s.v_blank_s * refresh;
  if (!(share < 1.0)) {
    return;
  }
  const double from = std::fmax(s.fields * m.h_min_hz / refresh, s.height / (1.0 - share));
  const double to = std::fmin(std::floor(s.fields * m.h_max_hz / refresh) + 1.0,
                              static_cast<double>(max_v_total));
  const int32_t v = first_total(s, from);
  if (v == 0 || !(to >= v)) {
    return;
  }
  *first = v;
  *last = static_cast<int32_t>(to);
}

}  // namespace

fit_search search_for(const monitor_range& m, const fit_request& request, int32_t height,
                      int fields, double target, int64_t* steps_left) {
  fit_search s{};
  s.m = &m;
  s.clock = request.clock;
  s.step = request.clock_step < 1 ? 1 : request.clock_step;
  s.even = needs_even_horizontal(request.clock);
  const double max_clock = request.max_clock_hz;
  s.max_clock = max_clock > 0.0 && max_clock < max_clock_hz ? max_clock : max_clock_hz;
  s.height = height;
  s.fields = fields;
  s.porches = porch_limits_for(request, fields == 2);
  s.target = target;
  // A divided DPI clock's grid is coarse: within 20 ppm, 2 where it can.
  s.exact_limit =
      s.step >= 10000 || is_dpi_model(s.clock) ? exact_deviation_10khz : exact_deviation;
  s.h_blank_s = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  s.v_blank_s = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * 1e-3;
  s.steps_left = steps_left;
  find_whole_dividers(&s);
  return s;
}

bool is_exact(const fit_search& s, const fit_candidate& c) {
  return c.found && c.deviation <= s.exact_limit;
}

fit_candidate fit_width(const fit_search& s, int32_t width, bool full) {
  const monitor_range& m = *s.m;
  const int32_t step = s.fields;  // interlaced totals keep their parity
  fit_candidate best{};
  int32_t first = 0;
  int32_t last = 0;
  totals_at(s, s.target, &first, &last);
  // A divided clock looks a few totals further for a whole divider.
  int fractional = 0;
  for (int tried = 0; first <= last && tried < max_exact_totals && take_step(s);
       first += step, ++tried) {
    try_lines(s, width, first, s.target, &best);
    if (is_exact(s, best) && best.centred &&
        (best.whole || !is_dpi_model(s.clock) || ++fractional > max_fractional_totals)) {
      return best;
    }
  }
  if (!full || is_exact(s, best)) {
    return best;
  }
  // Each total's nearest reachable refresh bounds what it can give: the
  // totals are visited from the nearest bound out, and the search ends
  // where no total can come closer than the best so far. Only totals whose
  // line rate can be in range at some refresh of the range are looked at.
  struct aim {
    int32_t v_total;
    double refresh;
    double bound;
  };
  static_assert(max_lines_searched * sizeof(aim) <= 65536, "the aims live on the stack");
  aim aims[max_lines_searched];
  int count = 0;
  int32_t v = first_total(s, std::fmax(s.fields * m.h_min_hz / m.v_max_hz, 0.0));
  const double end = std::fmin(std::floor(s.fields * m.h_max_hz / m.v_min_hz) + 1.0,
                               static_cast<double>(max_v_total));
  for (int looked = 0; v != 0 && v <= end && looked < max_lines_searched && take_step(s);
       v += step, ++looked) {
    // The refreshes this total can reach: line rate and refresh in range,
    // and a line rate slow enough that the blanking lasts long enough.
    const double blank_limit = (v - s.height) / (s.fields * v_blank_min * s.v_blank_s);
    const double lo = std::fmax(m.v_min_hz, s.fields * m.h_min_hz / v);
    const double hi = std::fmin(m.v_max_hz, s.fields * std::fmin(m.h_max_hz, blank_limit) / v);
    if (!(lo <= hi)) {
      continue;
    }
    const double refresh = s.target < lo ? lo : (s.target > hi ? hi : s.target);
    aims[count++] = aim{v, refresh, std::fabs(refresh - s.target) / s.target};
  }
  std::sort(aims, aims + count, [](const aim& a, const aim& b) {
    return a.bound != b.bound ? a.bound < b.bound : a.v_total < b.v_total;
  });
  for (int i = 0; i < count && take_step(s); ++i) {
    // The clock's rounding may cost a little more than the bound; a margin
    // of 0.1% keeps totals that could still win.
    if (best.found && aims[i].bound > best.deviation + 1e-3) {
      break;
    }
    try_lines(s, width, aims[i].v_total, aims[i].refresh, &best);
  }
  return best;
}
