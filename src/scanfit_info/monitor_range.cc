/*
 * Turns a preset name or a custom range into numeric bounds and holds a timing against them.
 * parse_monitor() fills a monitor_range, format_monitor_faults() compares the timing and its
 * effect with it, and format_monitor_verdict() wraps the result in one sentence. The number of
 * faults is kept apart from their text, so a buffer that is too small shortens the message but
 * does not change the verdict.
 */
#include "scanfit_info/monitor_range.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "scanfit/bounded_text.h"

namespace {

// Line counts of a 15 kHz tube: progressive and interlaced active lines.
constexpr int low_min = 192;
constexpr int low_max = 288;
constexpr int interlaced_min = 448;
constexpr int interlaced_max = 576;

// With the tolerance of 0.005, 15.625 kHz reaches from 15.546875 to 15.703125.
constexpr double below(double value) { return value * (1.0 - single_value_tolerance); }
constexpr double above(double value) { return value * (1.0 + single_value_tolerance); }

// Zero line counts, as in the last two rows, turn the active line check off.
const monitor_range presets[] = {
    {"generic_15", 15.625, 15.750, 49.5, 65.0, low_min, low_max, interlaced_min, interlaced_max},
    {"arcade_15", 15.625, 16.200, 49.5, 65.0, low_min, low_max, interlaced_min, interlaced_max},
    {"arcade_15ex", 15.625, 16.500, 49.5, 65.0, low_min, low_max, interlaced_min, interlaced_max},
    {"ntsc", below(15.734), above(15.734), below(59.94), above(59.94), low_min, low_max,
     interlaced_min, interlaced_max},
    {"pal", below(15.625), above(15.625), below(50.0), above(50.0), low_min, low_max,
     interlaced_min, interlaced_max},
    {"arcade_25", below(24.960), above(24.960), 49.5, 65.0, 0, 0, 0, 0},
    {"arcade_31", 31.400, 31.500, 49.5, 65.0, 0, 0, 0, 0},
};

// Reads a plain decimal figure (digits and at most one point, no sign or
// exponent) at *text, moving past it. False unless it is finite and above
// zero.
bool read_figure(const char** text, double* value) {
  char figure[32];
  size_t n = 0;
  int points = 0;
  const char* p = *text;
  for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
    points += *p == '.' ? 1 : 0;
    // One byte is kept for the terminator, so 31 characters pass and a 32nd is refused.
    if (n + 1 >= sizeof figure || points > 1) {
      return false;
    }
    figure[n++] = *p;
  }
  figure[n] = '\0';
  // Without a digit there is no figure: the text is empty here or a lone point.
  if (n == 0 || (n == 1 && figure[0] == '.')) {
    return false;
  }
  *value = std::strtod(figure, nullptr);
  *text = p;
  return std::isfinite(*value) && *value > 0.0;
}

// One side of a custom range: "MIN-MAX", or one figure with the tolerance.
bool read_side(const char** text, double* min, double* max) {
  if (!read_figure(text, min)) {
    return false;
  }
  // The upper bound is worked out first, because the next step overwrites the figure both come
  // from.
  if (**text != '-') {
    *max = above(*min);
    *min = below(*min);
    return true;
  }
  ++*text;
  // Equal ends are accepted, and "15.7-15.7" gets no tolerance, unlike "15.7".
  return read_figure(text, max) && *min <= *max;
}

// Prints value and bound with the fewest decimals, three or more, at which
// they differ; rounding keeps their order, so the text never reads "15.625
// is below 15.625".
void add_broken_bound(bounded_text* b, const char* what, double value, const char* unit,
                      const char* relation, double bound) {
  char value_text[64];
  char bound_text[64];
  // 15.6249996 and 15.625 read the same up to six decimals; at seven they become 15.6249996 and
  // 15.6250000, and the loop stops.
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

}  // namespace

// Written out apart from the presets table, so a preset added or renamed there must be changed
// here too.
const char monitor_preset_names[] =
    "generic_15, arcade_15, arcade_15ex, ntsc, pal, arcade_25, arcade_31";

bool parse_monitor(const char* text, monitor_range* out) {
  for (const monitor_range& preset : presets) {
    if (std::strcmp(preset.name, text) == 0) {
      *out = preset;
      return true;
    }
  }
  monitor_range custom{};
  // The name is the caller's text, not a copy, so that text must outlive the range. The line
  // counts stay 0, and a custom range is not checked for them.
  custom.name = text;
  const char* p = text;
  // Each side stops at the first character it cannot use, which must be the colon and then the end
  // of the text. On failure *out is left as it was.
  if (!read_side(&p, &custom.h_min_khz, &custom.h_max_khz) || *p++ != ':' ||
      !read_side(&p, &custom.v_min_hz, &custom.v_max_hz) || *p != '\0') {
    return false;
  }
  *out = custom;
  return true;
}

int format_monitor_faults(const monitor_range& m, const CrtTiming& t, const timing_effect& e,
                          char* out, size_t size) {
  bounded_text b(out, size);
  int faults = 0;
  // Without a positive total there is no line rate to compare, which counts as a fault of its own.
  if (t.h_total > 0) {
    faults += check(&b, "line rate", e.line_rate_hz / 1e3, "kHz", m.h_min_khz, m.h_max_khz);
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
  // The scan type picks the bounds: 480 lines fit generic_15 when interlaced (448-576) but not
  // when progressive (192-288).
  const bool interlaced = t.interlaced != 0;
  const int min_lines = interlaced ? m.interlaced_min : m.progressive_min;
  const int max_lines = interlaced ? m.interlaced_max : m.progressive_max;
  if (max_lines > 0 && (t.v_active < min_lines || t.v_active > max_lines)) {
    b.add("%s%d active lines are outside %d-%d %s", b.size() > 0 ? "; " : "", t.v_active,
          min_lines, max_lines, interlaced ? "interlaced" : "progressive");
    ++faults;
  }
  return faults;
}

size_t format_monitor_verdict(const monitor_range& m, const CrtTiming& t, const timing_effect& e,
                              bool* in_range, char* out, size_t size) {
  char faults[512];
  *in_range = format_monitor_faults(m, t, e, faults, sizeof faults) == 0;
  bounded_text b(out, size);
  if (*in_range) {
    b.add("in range for %s (%.3f kHz, %.3f Hz)", m.name, e.line_rate_hz / 1e3, e.refresh_hz);
  } else {
    b.add("out of range for %s: %s", m.name, faults);
  }
  // *in_range is already set at this point, so it holds even when the text does not fit and 0 is
  // returned.
  return b.fits() ? b.size() : 0;
}
