#ifndef SCANFIT_TESTS_FIT_CHECKER_H
#define SCANFIT_TESTS_FIT_CHECKER_H

// The rules a fitted timing must meet, written again from their statement
// rather than from the fitter, so that the fitter's search and this check
// cannot share a mistake. Each returns the first broken rule, or "".

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "timing/fit.h"

namespace fit_check {

// Whether the DPI divider on a Pi 0-4 makes exactly this clock from the
// parent: the rate for a divider D (in 256ths, 256 to 4095) is
// floor(parent x 256 / D). The rates fall as D grows, so the only D that
// can make the clock is the largest one not making less, floor(parent x
// 256 / clock); the clock is made when that D is in range and makes it.
// A parent that makes the clock to the Hz leaves no other one nearer.
inline bool divided_from(double parent, double clock) {
  const auto scaled = static_cast<int64_t>(parent) * 256;
  const auto c = static_cast<int64_t>(clock);
  const int64_t d = scaled / c;
  return d >= 256 && d <= 4095 && scaled / d == c;
}

inline bool made_by(clock_model model, double clock) {
  if (clock != std::floor(clock) || clock < 1.0) return false;
  switch (model) {
    // The oscillator and PLLD_PER: 19.2 and 500 MHz on a Pi 0-3, 54 and
    // 750 MHz on a Pi 4.
    case clock_model::pi0_3_dpi:
      return divided_from(19.2e6, clock) || divided_from(500e6, clock);
    case clock_model::pi4_dpi: return divided_from(54e6, clock) || divided_from(750e6, clock);
    case clock_model::legacy:
      return clock >= 31270000.0 || clock == 4800000.0 || clock == 6400000.0 ||
             clock == 9600000.0 || clock == 19200000.0;
    case clock_model::pi4_hdmi: return clock >= 25000000.0;
    case clock_model::exact: return true;
  }
  return false;
}

/// The refresh the game should get on this monitor: its own, or its
/// smallest whole multiple inside the range.
inline double target_of(double refresh, const monitor_range& m) {
  if (refresh >= m.v_min_hz && refresh <= m.v_max_hz) return refresh;
  for (int n = 2; n * refresh <= m.v_max_hz; ++n) {
    if (n * refresh >= m.v_min_hz) return n * refresh;
  }
  return refresh;
}

/// How far below the centre the picture sits, in lines per field: half
/// the difference between the spare lines behind the sync (the sync and
/// back porch beyond the monitor's own times) and those in front of it
/// (the front porch beyond its time), the times counted in lines at the
/// timing's own line rate. 0 is centred; positive is lower.
inline double centre_offset(const display_timing& t, const monitor_range& m) {
  const double fields = t.interlaced != 0 ? 2.0 : 1.0;
  const double line_rate = t.pixel_clock / t.h_total;
  const double front = t.v_front_porch / fields - m.v_front_ms * 1e-3 * line_rate;
  const double behind =
      (t.v_sync + t.v_back_porch) / fields - (m.v_sync_ms + m.v_back_ms) * 1e-3 * line_rate;
  return (behind - front) / 2.0;
}

/// The widened width for a game w wide: the smallest whole multiple of w
/// from 1920, the next one when the model needs even values and it is odd.
inline int32_t auto_width(int32_t w, clock_model model) {
  int32_t n = 1;
  while (n * w < 1920) ++n;
  if (model == clock_model::pi4_hdmi && (n * w) % 2 != 0) ++n;
  return n * w;
}

/// Checks the timing t (shifted by `shift`) for a game of w x h on the
/// monitor with the model's clocks, the width widened by the automatic
/// rule unless native.
inline std::string broken_rule(const display_timing& t, int32_t w, int32_t h, int32_t shift,
                               bool native, clock_model model, int64_t clock_step,
                               const monitor_range& m) {
  const double us = 1e-6;
  const double ms = 1e-3;
  if (t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch != t.h_total) return "h sum";
  if (t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch != t.v_total) return "v sum";
  // Whole lines: the game's lines times k, never a fraction; scaled only
  // into the limits of the scan, and never above them.
  if (t.v_active % h != 0) return "active lines not a whole multiple";
  const int32_t k = t.v_active / h;
  const bool interlaced = t.interlaced != 0;
  const int min = interlaced ? m.interlaced_min : m.progressive_min;
  const int max = interlaced ? m.interlaced_max : m.progressive_max;
  if (t.v_active > max) return "lines above the limit";
  if (k > 1 && t.v_active < min) return "scaled lines below the limit";
  // Kept lines are interlaced only above the progressive maximum or
  // inside the interlaced limits.
  if (interlaced && k == 1 && h <= m.progressive_max && h < m.interlaced_min) return "scan type";
  if (interlaced && t.v_total % 2 == 0) return "interlaced total";
  if (t.h_active != w && (native || t.h_active != auto_width(w, model))) return "active width";
  // e: the clock.
  const double c = t.pixel_clock;
  if (!made_by(model, c)) return "clock not made by the model";
  if (std::fmod(c, static_cast<double>(clock_step)) != 0.0) return "clock step";
  if (model == clock_model::pi4_hdmi) {
    for (int32_t v : {t.h_active, t.h_front_porch, t.h_sync, t.h_back_porch}) {
      if (v % 2 != 0) return "odd horizontal value";
    }
  }
  // a: rates.
  const double line_rate = c / t.h_total;
  const double refresh = (interlaced ? 2.0 : 1.0) * line_rate / t.v_total;
  // A picture too high or too low: more than a line and a half from the
  // centre, unless the front porch is as short as it can be.
  if (std::fabs(centre_offset(t, m)) > 1.5 &&
      t.v_front_porch != (interlaced ? 2 : 1)) {
    return "not centred";
  }
  if (line_rate < m.h_min_hz || line_rate > m.h_max_hz) return "line rate";
  if (refresh < m.v_min_hz || refresh > m.v_max_hz) return "refresh";
  if (std::fabs(refresh - t.frame_rate) > 1e-9 * refresh) return "frame rate is not the refresh";
  // h: the shift came out of the front porch and into the back porch.
  const int32_t front = t.h_front_porch + shift;
  const int32_t back = t.h_back_porch - shift;
  // d: every interval at least one, blanking and porches near their times.
  for (int32_t v : {t.h_front_porch, t.h_sync, t.h_back_porch, t.v_front_porch, t.v_sync,
                    t.v_back_porch, front, back}) {
    if (v < 1) return "interval below 1";
  }
  const double h_blank = (m.h_front_us + m.h_sync_us + m.h_back_us) * us;
  const double blank = (t.h_total - t.h_active) / c;
  if (blank < 0.9 * h_blank || blank > 1.25 * h_blank) return "horizontal blanking";
  const double times[3] = {m.h_front_us * us, m.h_sync_us * us, m.h_back_us * us};
  const int32_t pixels[3] = {front, t.h_sync, back};
  for (int i = 0; i < 3; ++i) {
    const double seconds = pixels[i] / c;
    if (seconds < 0.5 * times[i] || seconds > 2.0 * times[i]) return "horizontal porch time";
  }
  const double fields = interlaced ? 2.0 : 1.0;
  const double v_blank = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * ms;
  if ((t.v_total - t.v_active) / fields / line_rate < 0.9 * v_blank) return "vertical blanking";
  return "";
}

// Whether some timing of this width meets every rule within 2 ppm of the
// target, by brute force over the totals: for each vertical total whose
// line rate can be in range, every horizontal total, and the clocks around
// the ideal one and at the line-rate bounds. A split of the blanking exists
// when each interval's range of whole pixels (half to twice its time, at
// least one, even for a Pi 4) is not empty and the ranges can add up to it.
inline bool exact_exists(int32_t w, int32_t h, bool interlaced, double target, clock_model model,
                  const monitor_range& m) {
  const double fields = interlaced ? 2.0 : 1.0;
  const bool even = model == clock_model::pi4_hdmi;
  if (even && w % 2 != 0) return false;
  const double b = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  const double vb = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * 1e-3;
  const double times[3] = {m.h_front_us * 1e-6, m.h_sync_us * 1e-6, m.h_back_us * 1e-6};
  for (int32_t v = h + 3; v <= fields * m.h_max_hz / target + 1; ++v) {
    if (interlaced && v % 2 == 0) continue;
    // Below a blanking of 0.8 times the monitor's nothing can fit.
    const double share = 0.8 * b * target * v / fields;
    const auto first = static_cast<int32_t>(share < 1.0 ? w / (1.0 - share) : w + 1.0);
    for (int32_t n = first; n <= 4 * w + 100; ++n) {
      if (even && n % 2 != 0) continue;
      const double ideal = target * n * v / fields;
      if ((n - w) / ideal > 1.3 * b) break;
      const double clocks[4] = {std::floor(ideal), std::ceil(ideal), std::ceil(m.h_min_hz * n),
                                std::floor(m.h_max_hz * n)};
      for (const double c : clocks) {
        const double refresh = fields * c / (static_cast<double>(n) * v);
        const double line_rate = c / n;
        if (std::fabs(refresh - target) / target > 2e-6 || !fit_check::made_by(model, c) ||
            line_rate < m.h_min_hz || line_rate > m.h_max_hz || refresh < m.v_min_hz ||
            refresh > m.v_max_hz) {
          continue;
        }
        const double blank = (n - w) / c;
        if (blank < 0.9 * b || blank > 1.25 * b) continue;
        if ((v - h) / fields / line_rate < 0.9 * vb) continue;
        int64_t low = 0;
        int64_t high = 0;
        bool empty = false;
        for (const double t : times) {
          auto lo = static_cast<int64_t>(std::ceil(0.5 * t * c));
          auto hi = static_cast<int64_t>(std::floor(2.0 * t * c));
          lo = lo < 1 ? 1 : lo;
          if (even) {
            lo += lo % 2;
            hi -= hi % 2;
          }
          empty = empty || lo > hi;
          low += lo;
          high += hi;
        }
        if (!empty && low <= n - w && n - w <= high) return true;
      }
    }
  }
  return false;
}

// The clocks worth trying for one pair of totals, whose clock must lie in
// [low, high]: both ends, the one nearest the target, and where the model
// makes only some clocks, the lowest of its free ones and its fixed ones.
inline int clocks_to_try(clock_model model, double low, double high, double ideal,
                         double* out) {
  int count = 0;
  const double ends[] = {std::ceil(low), std::floor(high), std::round(ideal)};
  for (const double c : ends) out[count++] = c;
  if (model == clock_model::legacy) {
    for (const double c : {31270000.0, 4800000.0, 6400000.0, 9600000.0, 19200000.0}) {
      out[count++] = c;
    }
  } else if (model == clock_model::pi4_hdmi) {
    out[count++] = 25000000.0;
  }
  return count;
}

/// Whether some timing showing a game of game_w x game_h as width x lines
/// (interlaced or not) meets every rule above on the range, with the
/// refresh within `tolerance` of the target (as a fraction): by brute force
/// over the totals, a few clocks for each pair (see clocks_to_try), the
/// horizontal blanking split from each interval's least whole pixels up,
/// and every front porch for the vertical. Each timing built is judged
/// whole by broken_rule, so that the search can miss a timing but never
/// make one up; the first found is stored in *found.
inline bool timing_exists(int32_t game_w, int32_t game_h, int32_t width, int32_t lines,
                          bool interlaced, double target, double tolerance, clock_model model,
                          const monitor_range& m, display_timing* found) {
  const double fields = interlaced ? 2.0 : 1.0;
  const bool even = model == clock_model::pi4_hdmi;
  if (even && width % 2 != 0) return false;
  const double r_low = std::fmax(target * (1.0 - tolerance), m.v_min_hz);
  const double r_high = std::fmin(target * (1.0 + tolerance), m.v_max_hz);
  if (r_low > r_high) return false;
  const double b = (m.h_front_us + m.h_sync_us + m.h_back_us) * 1e-6;
  const double vb = (m.v_front_ms + m.v_sync_ms + m.v_back_ms) * 1e-3;
  const double times[3] = {m.h_front_us * 1e-6, m.h_sync_us * 1e-6, m.h_back_us * 1e-6};
  // refresh = fields x line rate / v, so v runs over the line rates'
  // range at the refresh's.
  const auto v_first = static_cast<int32_t>(std::fmax(lines + 3.0, fields * m.h_min_hz / r_high));
  const auto v_last = static_cast<int32_t>(std::ceil(fields * m.h_max_hz / r_low));
  for (int32_t v = v_first; v <= v_last; ++v) {
    if (interlaced && v % 2 == 0) continue;
    // The line rates this total allows: in range, at a refresh in the
    // window, and slow enough for the vertical blanking.
    const double l_low = std::fmax(m.h_min_hz, r_low * v / fields);
    const double l_high =
        std::fmin(std::fmin(m.h_max_hz, r_high * v / fields), (v - lines) / fields / (0.9 * vb));
    if (l_low > l_high) continue;
    // The blanking's share of a line, (n - width) / n, lies between 0.9
    // and 1.25 times the range's blanking at the line rate.
    const double least_share = 0.9 * b * l_low;
    if (least_share >= 1.0) continue;
    const auto n_first =
        static_cast<int32_t>(std::fmax(width + 1.0, width / (1.0 - least_share) - 1.0));
    for (int32_t n = n_first; n <= 8 * width + 64; ++n) {
      const double share = static_cast<double>(n - width) / n;
      if (share > 1.25 * b * l_high) break;
      if (share < least_share || (even && n % 2 != 0)) continue;
      const double c_low = std::fmax(l_low * n, (n - width) / (1.25 * b));
      const double c_high = std::fmin(l_high * n, (n - width) / (0.9 * b));
      double clocks[8];
      const int count = clocks_to_try(model, c_low, c_high, target * n * v / fields, clocks);
      for (int i = 0; i < count; ++i) {
        const double c = clocks[i];
        if (c < c_low || c > c_high || !made_by(model, c)) continue;
        const double line_rate = c / n;
        const double refresh = fields * line_rate / v;
        if (std::fabs(refresh - target) > tolerance * target) continue;
        // Each interval's least whole pixels, then what is left given to
        // them in turn up to their most.
        int64_t pixels[3];
        int64_t most[3];
        int64_t left = n - width;
        for (int k = 0; k < 3; ++k) {
          pixels[k] = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(0.5 * times[k] * c)));
          most[k] = static_cast<int64_t>(std::floor(2.0 * times[k] * c));
          if (even) {
            pixels[k] += pixels[k] % 2;
            most[k] -= most[k] % 2;
          }
          left -= pixels[k];
        }
        for (int k = 0; k < 3 && left > 0; ++k) {
          const int64_t more = std::min(left, most[k] - pixels[k]);
          if (more > 0) {
            pixels[k] += more;
            left -= more;
          }
        }
        if (left != 0 || pixels[0] > most[0] || pixels[1] > most[1] || pixels[2] > most[2]) {
          continue;
        }
        display_timing t{};
        t.h_active = width;
        t.h_front_porch = static_cast<int32_t>(pixels[0]);
        t.h_sync = static_cast<int32_t>(pixels[1]);
        t.h_back_porch = static_cast<int32_t>(pixels[2]);
        t.h_total = n;
        t.v_active = lines;
        t.interlaced = interlaced ? 1 : 0;
        t.v_total = v;
        t.pixel_clock = c;
        t.frame_rate = refresh;
        // The vertical sync as long as the range's, at least a line a
        // field; every front porch that leaves a back porch.
        const auto sync = static_cast<int32_t>(
            fields * std::fmax(1.0, std::round(m.v_sync_ms * 1e-3 * line_rate)));
        t.v_sync = sync;
        for (int32_t front = 1; front + sync < v - lines; ++front) {
          t.v_front_porch = front;
          t.v_back_porch = v - lines - front - sync;
          if (broken_rule(t, game_w, game_h, 0, false, model, 1, m).empty()) {
            *found = t;
            return true;
          }
        }
      }
    }
  }
  return false;
}

}  // namespace fit_check

#endif
