/*
 * Decides whether a display timing fits a monitor and puts the answer into words. check_range
 * scores the timing against one range, as a count of faults with their text, and check_monitor
 * runs it over a monitor's ranges and keeps the best result. format_monitor_check words a result
 * already made, while format_monitor_verdict makes its own and adds the monitor's name and the
 * rates. The choice between ranges rests on the counts alone, so a fault text cut short never
 * changes the outcome.
 */
#include "timing/monitor_check.h"

#include <cstdio>
#include <cstring>

#include "common/bounded_text.h"

namespace {

// Prints value and bound with the fewest decimals, three or more, at which
// they differ; rounding keeps their order, so the text never reads "15.625
// is below 15.625".
void add_broken_bound(bounded_text* b, const char* what, double value, const char* unit,
                      const char* relation, double bound) {
  char value_text[64];
  char bound_text[64];
  // 15.6249 against 15.625 reads "15.625" twice at three decimals, so the loop goes on to four and
  // stops at "15.6249" and "15.6250".
  for (int decimals = 3; decimals <= 20; ++decimals) {
    std::snprintf(value_text, sizeof value_text, "%.*f", decimals, value);
    std::snprintf(bound_text, sizeof bound_text, "%.*f", decimals, bound);
    if (std::strcmp(value_text, bound_text) != 0) {
      break;
    }
  }
  b->add("%s%s %s %s is %s %s %s", b->size() > 0 ? "; " : "", what, value_text, unit, relation,
         bound_text, unit);
}

// Adds the fault of one value against [min, max]; 1 if it is out.
int check(bounded_text* b, const char* what, double value, const char* unit, double min,
          double max) {
  // Both comparisons are strict, so a value equal to a bound is inside.
  if (value < min) {
    add_broken_bound(b, what, value, unit, "below", min);
    return 1;
  }
  if (value > max) {
    add_broken_bound(b, what, value, unit, "above", max);
    return 1;
  }
  return 0;
}

// A monitor's name as a verdict prints it: a custom one, which may be
// several long ranges, cut to its start, so the verdict always has room
// for its reasons.
struct shown_name {
  // Holds the longest cut name: 60 characters, the three dots and the terminator make 64.
  char text[80];
  explicit shown_name(const char* name) {
    constexpr int keep = 60;
    if (std::strlen(name) > keep) {
      std::snprintf(text, sizeof text, "%.*s...", keep, name);
    } else {
      std::snprintf(text, sizeof text, "%s", name);
    }
  }
};

}  // namespace

void check_range(const monitor_range& m, const display_timing& t, const scan_rates& e,
                 range_check* out) {
  *out = range_check{};
  // Each fault adds to this text and to the count together; a text that is no longer empty is what
  // puts "; " before the next fault.
  bounded_text b(out->faults_text, sizeof out->faults_text);
  int faults = 0;
  if (t.h_total > 0) {
    // Value and bounds go through the same division, so a rate equal to its bound in Hz is still
    // equal in kHz.
    faults += check(&b, "line rate", e.line_rate_hz / 1e3, "kHz", m.h_min_hz / 1e3,
                    m.h_max_hz / 1e3);
  } else {
    b.add("%sno line rate (horizontal total %d)", b.size() > 0 ? "; " : "", t.h_total);
    ++faults;
  }
  if (e.refresh_hz > 0.0) {
    faults += check(&b, "refresh", e.refresh_hz, "Hz", m.v_min_hz, m.v_max_hz);
  } else {
    b.add("%sno refresh (vertical total %d)", b.size() > 0 ? "; " : "", t.v_total);
    ++faults;
  }
  const bool interlaced = t.interlaced != 0;
  const int min_lines = interlaced ? m.interlaced_min : m.progressive_min;
  const int max_lines = interlaced ? m.interlaced_max : m.progressive_max;
  const char* scan = interlaced ? "interlaced" : "progressive";
  // Tested before the line counts, or 480 interlaced lines would be reported as above a range of
  // 0-0.
  if (max_lines == 0 && interlaced) {
    b.add("%sinterlaced, which %s does not take", b.size() > 0 ? "; " : "",
          shown_name(m.name).text);
    ++faults;
  } else if (t.v_active > max_lines) {
    b.add("%s%d active lines are above the %d-%d %s", b.size() > 0 ? "; " : "", t.v_active,
          min_lines, max_lines, scan);
    ++faults;
  } else if (t.v_active < min_lines) {
    // A smaller picture than the range is meant for harms no tube.
    bounded_text w(out->warnings_text, sizeof out->warnings_text);
    // Counts as a warning only: 160 progressive lines on a range of 192-288 still leave the timing
    // in range.
    w.add("%d active lines are below the %d-%d %s: a smaller picture", t.v_active, min_lines,
          max_lines, scan);
    out->warnings = 1;
  }
  // No tube shows an interval that is not there.
  struct interval {
    const char* what;
    int value;
  };
  const interval intervals[] = {
      {"horizontal front porch", t.h_front_porch}, {"horizontal sync", t.h_sync},
      {"horizontal back porch", t.h_back_porch},   {"vertical front porch", t.v_front_porch},
      {"vertical sync", t.v_sync},                 {"vertical back porch", t.v_back_porch},
  };
  for (const interval& i : intervals) {
    if (i.value < 1) {
      b.add("%s%s %d is below 1", b.size() > 0 ? "; " : "", i.what, i.value);
      ++faults;
    }
  }
  if (t.v_total < t.v_active) {
    b.add("%svertical total %d is below the %d active lines", b.size() > 0 ? "; " : "", t.v_total,
          t.v_active);
    ++faults;
  }
  out->faults = faults;
}

monitor_check check_monitor(const monitor_spec& tube, const display_timing& t,
                            const scan_rates& e) {
  monitor_check best{};
  // -1 means no range taken yet, which makes the loop accept the first one whatever its faults.
  best.range = -1;
  range_check c{};
  for (int i = 0; i < tube.range_count; ++i) {
    check_range(tube.ranges[i], t, e, &c);
    // Inside without a warning beats inside with one; outside, the fewest
    // faults; the first of equals in each case.
    const bool better =
        best.range < 0 ||
        (c.faults == 0 ? best.check.faults != 0 || (best.check.warnings > 0 && c.warnings == 0)
                       : c.faults < best.check.faults);
    // Strict comparisons keep the earlier of equals: fault counts of 2, 1, 1 pick index 1. A range
    // without faults is displaced only if it has a warning and the later one has neither.
    if (better) {
      best.range = i;
      best.check = c;
    }
  }
  // The index is tested too because the zeroed check has no faults, and a monitor without ranges
  // would otherwise pass.
  best.in_range = best.range >= 0 && best.check.faults == 0;
  return best;
}

// The tube must be the one the check was made with, since its range count decides whether a range
// number, counted from 1, is printed.
size_t format_monitor_check(const monitor_spec& tube, const monitor_check& c, char* out,
                            size_t size) {
  bounded_text b(out, size);
  if (c.in_range) {
    b.add("%s", "ok");
  } else {
    b.add("%s", "out: ");
    if (tube.range_count > 1) {
      b.add("nearest range %d: ", c.range + 1);
    }
    b.add("%s", c.check.faults_text);
  }
  if (c.in_range && c.check.warnings > 0) {
    b.add("; warning: %s", c.check.warnings_text);
  }
  return b.fits() ? b.size() : 0;
}

size_t format_monitor_verdict(const monitor_spec& tube, const display_timing& t,
                              const scan_rates& e, bool* in_range, char* out, size_t size) {
  // The answer goes to *in_range before any text is written, so it holds even when the text does
  // not fit and 0 is returned.
  const monitor_check c = check_monitor(tube, t, e);
  *in_range = c.in_range;
  bounded_text b(out, size);
  const shown_name name(tube.name);
  // Stays empty for a single range. Its leading space serves both wordings: "NAME range 2" and
  // "(nearest: range 2)".
  char range[24] = "";
  if (tube.range_count > 1) {
    std::snprintf(range, sizeof range, " range %d", c.range + 1);
  }
  if (c.in_range) {
    b.add("in range for %s%s (%.3f kHz, %.3f Hz)", name.text, range, e.line_rate_hz / 1e3,
          e.refresh_hz);
    if (c.check.warnings > 0) {
      b.add("; warning: %s", c.check.warnings_text);
    }
  } else if (tube.range_count > 1) {
    b.add("out of range for %s (nearest:%s): %s", name.text, range, c.check.faults_text);
  } else {
    b.add("out of range for %s: %s", name.text, c.check.faults_text);
  }
  return b.fits() ? b.size() : 0;
}
