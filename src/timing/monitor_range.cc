#include "timing/monitor_range.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "timing/bounded_text.h"

namespace {

struct preset {
  const char* name;
  const char* range;
};

// The usual presets, in the form the tools write them.
const preset presets[] = {
    {"generic_15",
     "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15ex",
     "15625-16500, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"ntsc",
     "15734.26-15734.26, 59.94-59.94, 1.500, 4.700, 4.700, 0.191, 0.191, 0.953, 0, 0, 192, 240, "
     "448, 480"},
    {"pal",
     "15625.00-15625.00, 50.00-50.00, 1.500, 4.700, 5.800, 0.064, 0.160, 1.056, 0, 0, 192, 288, "
     "448, 576"},
    {"arcade_25",
     "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800"},
    {"arcade_31",
     "31400-31500, 49.50-65.00, 0.940, 3.770, 1.890, 0.349, 0.064, 1.017, 0, 0, 400, 512, 0, 0"},
};

// Fourteen comma-separated fields carry the sixteen values: the two rates
// are MIN-MAX each.
constexpr int field_count = 14;
constexpr int value_count = 16;
const char* const field_names[field_count] = {
    "line rate",
    "refresh",
    "horizontal front porch",
    "horizontal sync",
    "horizontal back porch",
    "vertical front porch",
    "vertical sync",
    "vertical back porch",
    "horizontal sync polarity",
    "vertical sync polarity",
    "progressive lines minimum",
    "progressive lines maximum",
    "interlaced lines minimum",
    "interlaced lines maximum",
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Reads a plain decimal figure (digits and at most one point, no sign or
// exponent) at *text, moving past it. False unless it is finite.
bool read_figure(const char** text, double* value) {
  char figure[32];
  size_t n = 0;
  int points = 0;
  const char* p = *text;
  for (; (*p >= '0' && *p <= '9') || *p == '.'; ++p) {
    points += *p == '.' ? 1 : 0;
    if (n + 1 >= sizeof figure || points > 1) {
      return false;
    }
    figure[n++] = *p;
  }
  figure[n] = '\0';
  if (n == 0 || (n == 1 && figure[0] == '.')) {
    return false;
  }
  *value = std::strtod(figure, nullptr);
  *text = p;
  return std::isfinite(*value);
}

// "MIN-MAX" or one figure, both above zero; a single value, written either
// way, allows the tolerance either side. scale turns each figure into Hz.
bool read_rate(const char** text, double* min, double* max, double (*scale)(double)) {
  if (!read_figure(text, min) || !(*min > 0.0)) {
    return false;
  }
  *max = *min;
  if (**text == '-') {
    ++*text;
    if (!read_figure(text, max) || !(*max > 0.0)) {
      return false;
    }
  }
  *min = scale(*min);
  *max = scale(*max);
  if (*min == *max) {
    *max = *min * (1.0 + single_value_tolerance);
    *min = *min * (1.0 - single_value_tolerance);
  }
  return *min <= *max;
}

double as_is(double hz) { return hz; }
// In the short form a line rate below 1000 can only be meant in kHz.
double khz_when_small(double rate) { return rate < 1000.0 ? rate * 1e3 : rate; }

bool fail(char* error, size_t size, int field, const char* what, const char* text, size_t length) {
  std::snprintf(error, size, "field %d (%s) %s: \"%.*s\"", field + 1, field_names[field], what,
                static_cast<int>(length < 40 ? length : 40), text);
  return false;
}

// Reads one field of the full form, blanks around it allowed.
bool read_field(int field, const char* begin, const char* end, double* values, char* error,
                size_t size) {
  while (begin < end && is_blank(*begin)) ++begin;
  while (end > begin && is_blank(end[-1])) --end;
  char text[64];
  const auto length = static_cast<size_t>(end - begin);
  if (length == 0 || length >= sizeof text) {
    return fail(error, size, field, length == 0 ? "is empty" : "is too long", begin, length);
  }
  std::memcpy(text, begin, length);
  text[length] = '\0';
  const char* p = text;
  if (field < 2) {
    if (!read_rate(&p, &values[0], &values[1], as_is) || *p != '\0') {
      return fail(error, size, field, "is not a rate or MIN-MAX range in Hz", begin, length);
    }
    return true;
  }
  double v = 0.0;
  if (!read_figure(&p, &v) || *p != '\0') {
    return fail(error, size, field, "is not a number", begin, length);
  }
  if (field < 8 && !(v > 0.0)) {
    return fail(error, size, field, "is not a time above zero", begin, length);
  }
  if (field >= 8 && (v != std::floor(v) || v > 100000.0)) {
    return fail(error, size, field, "is not a whole number", begin, length);
  }
  if ((field == 8 || field == 9) && v > 1.0) {
    return fail(error, size, field, "is not 0 (negative) or 1 (positive)", begin, length);
  }
  values[0] = v;
  return true;
}

bool parse_full(const char* text, monitor_range* m, char* error, size_t size) {
  double v[value_count] = {};
  int field = 0;
  const char* begin = text;
  for (;;) {
    const char* end = std::strchr(begin, ',');
    if (end == nullptr) {
      end = begin + std::strlen(begin);
    }
    if (field >= field_count) {
      std::snprintf(error, size, "more than %d comma-separated fields", field_count);
      return false;
    }
    // The two rates take two slots each; every other field one.
    const int slot = field < 2 ? field * 2 : field + 2;
    if (!read_field(field, begin, end, &v[slot], error, size)) {
      return false;
    }
    ++field;
    if (*end == '\0') {
      break;
    }
    begin = end + 1;
  }
  if (field != field_count) {
    std::snprintf(error, size, "%d comma-separated fields, %d are needed", field, field_count);
    return false;
  }
  m->h_min_hz = v[0];
  m->h_max_hz = v[1];
  m->v_min_hz = v[2];
  m->v_max_hz = v[3];
  m->h_front_us = v[4];
  m->h_sync_us = v[5];
  m->h_back_us = v[6];
  m->v_front_ms = v[7];
  m->v_sync_ms = v[8];
  m->v_back_ms = v[9];
  m->h_sync_positive = static_cast<int>(v[10]);
  m->v_sync_positive = static_cast<int>(v[11]);
  m->progressive_min = static_cast<int>(v[12]);
  m->progressive_max = static_cast<int>(v[13]);
  m->interlaced_min = static_cast<int>(v[14]);
  m->interlaced_max = static_cast<int>(v[15]);
  if (m->progressive_min < 1 || m->progressive_min > m->progressive_max) {
    std::snprintf(error, size, "fields 11-12 (progressive lines) are not 1 or more, minimum first");
    return false;
  }
  const bool no_interlace = m->interlaced_min == 0 && m->interlaced_max == 0;
  if (!no_interlace && (m->interlaced_min < 1 || m->interlaced_min > m->interlaced_max)) {
    std::snprintf(error, size,
                  "fields 13-14 (interlaced lines) are neither 0, 0 nor 1 or more, minimum first");
    return false;
  }
  return true;
}

// Prints value and bound with the fewest decimals, three or more, at which
// they differ; rounding keeps their order, so the text never reads "15.625
// is below 15.625".
void add_broken_bound(bounded_text* b, const char* what, double value, const char* unit,
                      const char* relation, double bound) {
  char value_text[64];
  char bound_text[64];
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

const char monitor_preset_names[] =
    "generic_15, arcade_15, arcade_15ex, ntsc, pal, arcade_25, arcade_31";

namespace {

bool parse_range(const char* text, monitor_range* out, char* error, size_t error_size) {
  monitor_range m{};
  m.name = text;
  for (const preset& p : presets) {
    if (std::strcmp(p.name, text) == 0) {
      parse_full(p.range, &m, error, error_size);
      *out = m;
      return true;
    }
  }
  if (std::strchr(text, ',') != nullptr) {
    if (!parse_full(text, &m, error, error_size)) {
      return false;
    }
    *out = m;
    return true;
  }
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) {
    std::snprintf(error, error_size, "unknown monitor: \"%.40s\"", text);
    return false;
  }
  // The short form: the two rates, and generic_15's porches and lines.
  parse_full(presets[0].range, &m, error, error_size);
  const char* p = text;
  if (!read_rate(&p, &m.h_min_hz, &m.h_max_hz, khz_when_small) || p != colon) {
    std::snprintf(error, error_size,
                  "the line rate of \"%.40s\" is not a rate or MIN-MAX range (kHz below 1000, "
                  "else Hz)",
                  text);
    return false;
  }
  ++p;
  if (!read_rate(&p, &m.v_min_hz, &m.v_max_hz, as_is) || *p != '\0') {
    std::snprintf(error, error_size,
                  "the refresh of \"%.40s\" is not a rate or MIN-MAX range in Hz", text);
    return false;
  }
  *out = m;
  return true;
}

}  // namespace

bool parse_monitor(const char* text, monitor_spec* out, char* error, size_t error_size) {
  monitor_spec spec{};
  spec.name = text;
  if (!parse_range(text, &spec.ranges[0], error, error_size)) {
    return false;
  }
  spec.range_count = 1;
  *out = spec;
  return true;
}

int format_monitor_faults(const monitor_range& m, const display_timing& t, const timing_effect& e,
                          char* out, size_t size) {
  bounded_text b(out, size);
  int faults = 0;
  if (t.h_total > 0) {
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
  if (max_lines > 0 && (t.v_active < min_lines || t.v_active > max_lines)) {
    b.add("%s%d active lines are outside %d-%d %s", b.size() > 0 ? "; " : "", t.v_active,
          min_lines, max_lines, interlaced ? "interlaced" : "progressive");
    ++faults;
  } else if (max_lines == 0 && interlaced) {
    b.add("%sinterlaced, which %s does not take", b.size() > 0 ? "; " : "", m.name);
    ++faults;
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
  return faults;
}

size_t format_monitor_verdict(const monitor_spec& monitor, const display_timing& t,
                              const timing_effect& e, bool* in_range, char* out, size_t size) {
  const monitor_range& m = monitor.ranges[0];
  char faults[512];
  *in_range = format_monitor_faults(m, t, e, faults, sizeof faults) == 0;
  bounded_text b(out, size);
  if (*in_range) {
    b.add("in range for %s (%.3f kHz, %.3f Hz)", m.name, e.line_rate_hz / 1e3, e.refresh_hz);
  } else {
    b.add("out of range for %s: %s", m.name, faults);
  }
  return b.fits() ? b.size() : 0;
}
