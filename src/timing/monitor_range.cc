#include "timing/monitor_range.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "timing/bounded_text.h"
#include "timing/refresh_limits.h"

// The monitors CRT mode tools publish ranges for, as they write them.
const monitor_preset monitor_presets[] = {
    {"pal", "a PAL TV (50 Hz, 15.625 kHz)",
     "15625.00-15625.00, 50.00-50.00, 1.500, 4.700, 5.800, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"ntsc", "an NTSC TV (59.94 Hz, 15.734 kHz)",
     "15734.26-15734.26, 59.94-59.94, 1.500, 4.700, 4.700, 0.191, 0.191, 0.953, 0, 0, 192, 240, 448, 480"},
    {"generic_15", "any 15 kHz TV or arcade monitor, the safe default",
     "15625-15750, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15", "a standard-resolution arcade monitor",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_15ex", "one that takes a little more line rate",
     "15625-16500, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576"},
    {"arcade_25", "a medium-resolution (25 kHz) arcade monitor",
     "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800"},
    {"arcade_31", "a VGA-rate (31 kHz) arcade monitor",
     "31400-31500, 49.50-65.00, 0.940, 3.770, 1.890, 0.349, 0.064, 1.017, 0, 0, 400, 512, 0, 0"},
    {"arcade_15_25", "a dual-sync 15/25 kHz arcade monitor",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576;"
     "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800"},
    {"arcade_15_31", "a dual-sync 15/31 kHz arcade monitor",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576;"
     "31400-31500, 49.50-65.00, 0.940, 3.770, 1.890, 0.349, 0.064, 1.017, 0, 0, 400, 512, 0, 0"},
    {"arcade_15_25_31", "a tri-sync 15/25/31 kHz arcade monitor",
     "15625-16200, 49.50-65.00, 2.000, 4.700, 8.000, 0.064, 0.192, 1.024, 0, 0, 192, 288, 448, 576;"
     "24960-24960, 49.50-65.00, 0.800, 4.000, 3.200, 0.080, 0.200, 1.000, 0, 0, 384, 400, 768, 800;"
     "31400-31500, 49.50-65.00, 0.940, 3.770, 1.890, 0.349, 0.064, 1.017, 0, 0, 400, 512, 0, 0"},
    {"m2929", "a 30-40 kHz multisync arcade monitor",
     "30000-40000, 47.00-90.00, 0.600, 2.500, 2.800, 0.032, 0.096, 0.448, 0, 0, 384, 640, 0, 0"},
    {"d9800", "a 15-38 kHz continuous multisync arcade monitor (two model names)",
     "15250-18000, 40-80, 2.187, 4.688, 6.719, 0.190, 0.191, 1.018, 0, 0, 224, 288, 448, 576;"
     "18001-19000, 40-80, 2.187, 4.688, 6.719, 0.140, 0.191, 0.950, 0, 0, 288, 320, 0, 0;"
     "20501-29000, 40-80, 2.910, 3.000, 4.440, 0.451, 0.164, 1.048, 0, 0, 320, 384, 0, 0;"
     "29001-32000, 40-80, 0.636, 3.813, 1.906, 0.318, 0.064, 1.048, 0, 0, 384, 480, 0, 0;"
     "32001-34000, 40-80, 0.636, 3.813, 1.906, 0.020, 0.106, 0.607, 0, 0, 480, 576, 0, 0;"
     "34001-38000, 40-80, 1.000, 3.200, 2.200, 0.020, 0.106, 0.607, 0, 0, 576, 600, 0, 0"},
    {"d9400", "same ranges as d9800",
     "15250-18000, 40-80, 2.187, 4.688, 6.719, 0.190, 0.191, 1.018, 0, 0, 224, 288, 448, 576;"
     "18001-19000, 40-80, 2.187, 4.688, 6.719, 0.140, 0.191, 0.950, 0, 0, 288, 320, 0, 0;"
     "20501-29000, 40-80, 2.910, 3.000, 4.440, 0.451, 0.164, 1.048, 0, 0, 320, 384, 0, 0;"
     "29001-32000, 40-80, 0.636, 3.813, 1.906, 0.318, 0.064, 1.048, 0, 0, 384, 480, 0, 0;"
     "32001-34000, 40-80, 0.636, 3.813, 1.906, 0.020, 0.106, 0.607, 0, 0, 480, 576, 0, 0;"
     "34001-38000, 40-80, 1.000, 3.200, 2.200, 0.020, 0.106, 0.607, 0, 0, 576, 600, 0, 0"},
    {"d9200", "a 15/25/31/37 kHz multisync arcade monitor",
     "15250-16500, 40-80, 2.187, 4.688, 6.719, 0.190, 0.191, 1.018, 0, 0, 224, 288, 448, 576;"
     "23900-24420, 40-80, 2.910, 3.000, 4.440, 0.451, 0.164, 1.148, 0, 0, 384, 400, 0, 0;"
     "31000-32000, 40-80, 0.636, 3.813, 1.906, 0.318, 0.064, 1.048, 0, 0, 400, 512, 0, 0;"
     "37000-38000, 40-80, 1.000, 3.200, 2.200, 0.020, 0.106, 0.607, 0, 0, 512, 600, 0, 0"},
    {"k7000", "a 15 kHz arcade monitor",
     "15625-15800, 49.50-63.00, 2.000, 4.700, 8.000, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"k7131", "a 15 kHz arcade monitor, wider line rate",
     "15625-16670, 49.5-65, 2.000, 4.700, 8.000, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"m3129", "a 15/25/31 kHz arcade monitor with positive syncs",
     "15250-16500, 40-80, 2.187, 4.688, 6.719, 0.190, 0.191, 1.018, 1, 1, 192, 288, 448, 576;"
     "23900-24420, 40-80, 2.910, 3.000, 4.440, 0.451, 0.164, 1.048, 1, 1, 384, 400, 0, 0;"
     "31000-32000, 40-80, 0.636, 3.813, 1.906, 0.318, 0.064, 1.048, 1, 1, 400, 512, 0, 0"},
    {"h9110", "a 15 kHz arcade monitor (two model names)",
     "15625-16670, 49.5-65, 2.000, 4.700, 8.000, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"polo", "same ranges as h9110",
     "15625-16670, 49.5-65, 2.000, 4.700, 8.000, 0.064, 0.160, 1.056, 0, 0, 192, 288, 448, 576"},
    {"pstar", "a 15/16/25/31 kHz arcade monitor",
     "15700-15800, 50-65, 1.800, 0.400, 7.400, 0.064, 0.160, 1.056, 0, 0, 192, 256, 0, 0;"
     "16200-16300, 50-65, 0.200, 0.400, 8.000, 0.040, 0.040, 0.640, 0, 0, 256, 264, 512, 528;"
     "25300-25400, 50-65, 0.200, 0.400, 8.000, 0.040, 0.040, 0.640, 0, 0, 384, 400, 768, 800;"
     "31500-31600, 50-65, 0.170, 0.350, 5.500, 0.040, 0.040, 0.640, 0, 0, 400, 512, 0, 0"},
    {"ms2930", "a 15/25/31 kHz arcade monitor",
     "15450-16050, 50-65, 3.190, 4.750, 6.450, 0.191, 0.191, 1.164, 0, 0, 192, 288, 448, 576;"
     "23900-24900, 50-65, 2.870, 3.000, 4.440, 0.451, 0.164, 1.148, 0, 0, 384, 400, 0, 0;"
     "31000-32000, 50-65, 0.330, 3.580, 1.750, 0.316, 0.063, 1.137, 0, 0, 480, 512, 0, 0"},
    {"ms929", "a 15/25 kHz arcade monitor",
     "15450-16050, 50-65, 3.910, 4.700, 6.850, 0.190, 0.191, 1.018, 0, 0, 192, 288, 448, 576;"
     "23900-24900, 50-65, 2.910, 3.000, 4.440, 0.451, 0.164, 1.048, 0, 0, 384, 400, 0, 0"},
    {"r666b", "a 15/25/31 kHz arcade monitor",
     "15450-16050, 50-65, 3.190, 4.750, 6.450, 0.191, 0.191, 1.164, 0, 0, 192, 288, 448, 576;"
     "23900-24900, 50-65, 2.870, 3.000, 4.440, 0.451, 0.164, 1.148, 0, 0, 384, 400, 0, 0;"
     "31000-32500, 50-65, 0.330, 3.580, 1.750, 0.316, 0.063, 1.137, 0, 0, 400, 512, 0, 0"},
    {"pc_31_120", "a 31 kHz PC monitor at 100-130 Hz or 50-65 Hz",
     "31400-31600, 100-130, 0.671, 2.683, 3.353, 0.034, 0.101, 0.436, 0, 0, 200, 256, 0, 0;"
     "31400-31600, 50-65, 0.671, 2.683, 3.353, 0.034, 0.101, 0.436, 0, 0, 400, 512, 0, 0"},
    {"pc_70_120", "a 30-70 kHz PC multisync monitor",
     "30000-70000, 100-130, 2.201, 0.275, 4.678, 0.063, 0.032, 0.633, 0, 0, 192, 320, 0, 0;"
     "30000-70000, 50-65, 2.201, 0.275, 4.678, 0.063, 0.032, 0.633, 0, 0, 400, 1024, 0, 0"},
};
const int monitor_preset_count = sizeof monitor_presets / sizeof monitor_presets[0];

namespace {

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

// The longest text one range may have, and the ";"-separated list.
constexpr size_t max_range_text = 256;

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

// "MIN-MAX" or one figure, as written; scale turns each figure into Hz.
bool read_rate(const char** text, double* min, double* max, double (*scale)(double)) {
  if (!read_figure(text, min)) {
    return false;
  }
  *max = *min;
  if (**text == '-') {
    ++*text;
    if (!read_figure(text, max)) {
      return false;
    }
  }
  *min = scale(*min);
  *max = scale(*max);
  return true;
}

// Why a rate read above is not one the monitor can have, or nullptr: each
// figure within [low, high], the minimum first.
constexpr char outside[] = "is outside";
const char* rate_fault(double min, double max, double low, double high) {
  if (min < low || max > high) {
    return outside;
  }
  return min > max ? "has its minimum above its maximum" : nullptr;
}

// A single figure, written either way, allows the tolerance either side.
void widen_single(double* min, double* max) {
  if (*min == *max) {
    *max = *min * (1.0 + single_value_tolerance);
    *min = *min * (1.0 - single_value_tolerance);
  }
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
    const double low = field == 0 ? min_line_rate_hz : min_refresh_hz;
    const double high = field == 0 ? max_line_rate_hz : max_refresh_hz;
    const char* fault = rate_fault(values[0], values[1], low, high);
    if (fault != nullptr) {
      char what[80];
      std::snprintf(what, sizeof what, "%s %g-%g Hz", fault, low, high);
      return fail(error, size, field, fault == outside ? what : fault, begin, length);
    }
    widen_single(&values[0], &values[1]);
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
  if (field >= 10 && v > max_monitor_lines) {
    char what[40];
    std::snprintf(what, sizeof what, "is above %d", max_monitor_lines);
    return fail(error, size, field, what, begin, length);
  }
  values[0] = v;
  return true;
}

// The porches and sync of each axis leave room for a picture: together
// they are shorter than a line at the highest line rate, and than a frame
// at the highest refresh.
bool check_blanking(const monitor_range& m, char* error, size_t size) {
  const double h_us = m.h_front_us + m.h_sync_us + m.h_back_us;
  const double line_us = 1e6 / m.h_max_hz;
  if (!(h_us < line_us)) {
    std::snprintf(error, size,
                  "fields 3-5 (horizontal porches and sync) take %.3f us, not less than a line "
                  "at %.3f kHz (%.3f us)",
                  h_us, m.h_max_hz / 1e3, line_us);
    return false;
  }
  const double v_ms = m.v_front_ms + m.v_sync_ms + m.v_back_ms;
  const double frame_ms = 1e3 / m.v_max_hz;
  if (!(v_ms < frame_ms)) {
    std::snprintf(error, size,
                  "fields 6-8 (vertical porches and sync) take %.3f ms, not less than a frame "
                  "at %.3f Hz (%.3f ms)",
                  v_ms, m.v_max_hz, frame_ms);
    return false;
  }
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
  // Each is a whole number of at most 100000, checked above.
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
  return check_blanking(*m, error, size);
}

const monitor_preset* find_preset(const char* name) {
  for (const monitor_preset& p : monitor_presets) {
    if (std::strcmp(p.name, name) == 0) {
      return &p;
    }
  }
  return nullptr;
}

// The short form: the two rates, and generic_15's porches and lines.
bool parse_short(const char* text, monitor_range* m, char* error, size_t error_size) {
  const char* colon = std::strchr(text, ':');
  if (colon == nullptr) {
    std::snprintf(error, error_size, "unknown monitor: \"%.40s\"", text);
    return false;
  }
  parse_full(find_preset("generic_15")->ranges, m, error, error_size);
  const char* p = text;
  if (!read_rate(&p, &m->h_min_hz, &m->h_max_hz, khz_when_small) || p != colon) {
    std::snprintf(error, error_size,
                  "the line rate of \"%.40s\" is not a rate or MIN-MAX range (kHz below 1000, "
                  "else Hz)",
                  text);
    return false;
  }
  const char* fault = rate_fault(m->h_min_hz, m->h_max_hz, min_line_rate_hz, max_line_rate_hz);
  if (fault != nullptr) {
    std::snprintf(error, error_size, "the line rate of \"%.40s\" %s%s", text, fault,
                  fault == outside ? " 1-200 kHz" : "");
    return false;
  }
  ++p;
  if (!read_rate(&p, &m->v_min_hz, &m->v_max_hz, as_is) || *p != '\0') {
    std::snprintf(error, error_size,
                  "the refresh of \"%.40s\" is not a rate or MIN-MAX range in Hz", text);
    return false;
  }
  fault = rate_fault(m->v_min_hz, m->v_max_hz, min_refresh_hz, max_refresh_hz);
  if (fault != nullptr) {
    std::snprintf(error, error_size, "the refresh of \"%.40s\" %s%s", text, fault,
                  fault == outside ? " 1-1000 Hz" : "");
    return false;
  }
  widen_single(&m->h_min_hz, &m->h_max_hz);
  widen_single(&m->v_min_hz, &m->v_max_hz);
  return check_blanking(*m, error, error_size);
}

// One range of a list: the full form when it has commas, else the short.
bool parse_one(const char* text, monitor_range* m, char* error, size_t error_size) {
  return std::strchr(text, ',') != nullptr ? parse_full(text, m, error, error_size)
                                           : parse_short(text, m, error, error_size);
}

// Ranges separated by ";", each read into spec, named after the whole text.
bool parse_ranges(const char* text, const char* name, monitor_spec* spec, char* error,
                  size_t error_size) {
  const bool several = std::strchr(text, ';') != nullptr;
  const char* begin = text;
  for (int index = 0;; ++index) {
    const char* end = std::strchr(begin, ';');
    if (end == nullptr) {
      end = begin + std::strlen(begin);
    }
    char reason[200];
    bool good = false;
    if (index >= max_monitor_ranges) {
      std::snprintf(error, error_size, "more than %d ranges", max_monitor_ranges);
      return false;
    }
    // Blanks around a range are not part of it.
    const char* first = begin;
    const char* last = end;
    while (first < last && is_blank(*first)) ++first;
    while (last > first && is_blank(last[-1])) --last;
    const auto length = static_cast<size_t>(last - first);
    if (first == last && several) {
      std::snprintf(reason, sizeof reason, "%s", "is empty");
    } else if (length >= max_range_text) {
      std::snprintf(reason, sizeof reason, "is longer than %zu bytes", max_range_text - 1);
    } else {
      char piece[max_range_text] = {};
      std::memcpy(piece, first, length);
      piece[length] = '\0';
      monitor_range m{};
      good = parse_one(piece, &m, reason, sizeof reason);
      m.name = name;
      spec->ranges[index] = m;
    }
    if (!good) {
      // "range 2 is empty", "range 2: field 3 (...) ...", "the range is ...".
      const bool about_range = std::strncmp(reason, "is ", 3) == 0;
      if (several) {
        std::snprintf(error, error_size, "range %d%s %s", index + 1, about_range ? "" : ":",
                      reason);
      } else {
        std::snprintf(error, error_size, "%s%s", about_range ? "the range " : "", reason);
      }
      return false;
    }
    spec->range_count = index + 1;
    if (*end == '\0') {
      return true;
    }
    begin = end + 1;
  }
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

// A monitor's name as a verdict prints it: a custom one, which may be
// several long ranges, cut to its start, so the verdict always has room
// for its reasons.
struct shown_name {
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

bool parse_monitor(const char* text, monitor_spec* out, char* error, size_t error_size) {
  monitor_spec spec{};
  spec.name = text;
  const monitor_preset* preset = find_preset(text);
  if (preset != nullptr) {
    spec.name = preset->name;
    parse_ranges(preset->ranges, preset->name, &spec, error, error_size);
  } else if (!parse_ranges(text, text, &spec, error, error_size)) {
    return false;
  }
  *out = spec;
  return true;
}

void check_range(const monitor_range& m, const display_timing& t, const timing_effect& e,
                 range_check* out) {
  *out = range_check{};
  bounded_text b(out->faults_text, sizeof out->faults_text);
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
  const char* scan = interlaced ? "interlaced" : "progressive";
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

int format_monitor_faults(const monitor_range& m, const display_timing& t, const timing_effect& e,
                          char* out, size_t size) {
  range_check c{};
  check_range(m, t, e, &c);
  bounded_text b(out, size);
  b.add("%s", c.faults_text);
  return c.faults;
}

monitor_check check_monitor(const monitor_spec& spec, const display_timing& t,
                            const timing_effect& e) {
  monitor_check best{};
  best.range = -1;
  range_check c{};
  for (int i = 0; i < spec.range_count; ++i) {
    check_range(spec.ranges[i], t, e, &c);
    // Inside without a warning beats inside with one; outside, the fewest
    // faults; the first of equals in each case.
    const bool better =
        best.range < 0 ||
        (c.faults == 0 ? best.check.faults != 0 || (best.check.warnings > 0 && c.warnings == 0)
                       : c.faults < best.check.faults);
    if (better) {
      best.range = i;
      best.check = c;
    }
  }
  best.in_range = best.range >= 0 && best.check.faults == 0;
  return best;
}

size_t format_monitor_check(const monitor_spec& spec, const monitor_check& c, char* out,
                            size_t size) {
  bounded_text b(out, size);
  if (c.in_range) {
    b.add("%s", "ok");
  } else {
    b.add("%s", "out: ");
    if (spec.range_count > 1) {
      b.add("nearest range %d: ", c.range + 1);
    }
    b.add("%s", c.check.faults_text);
  }
  if (c.in_range && c.check.warnings > 0) {
    b.add("; warning: %s", c.check.warnings_text);
  }
  return b.fits() ? b.size() : 0;
}

size_t format_monitor_verdict(const monitor_spec& spec, const display_timing& t,
                              const timing_effect& e, bool* in_range, char* out, size_t size) {
  const monitor_check c = check_monitor(spec, t, e);
  *in_range = c.in_range;
  bounded_text b(out, size);
  const shown_name name(spec.name);
  char range[24] = "";
  if (spec.range_count > 1) {
    std::snprintf(range, sizeof range, " range %d", c.range + 1);
  }
  if (c.in_range) {
    b.add("in range for %s%s (%.3f kHz, %.3f Hz)", name.text, range, e.line_rate_hz / 1e3,
          e.refresh_hz);
    if (c.check.warnings > 0) {
      b.add("; warning: %s", c.check.warnings_text);
    }
  } else if (spec.range_count > 1) {
    b.add("out of range for %s (nearest:%s): %s", name.text, range, c.check.faults_text);
  } else {
    b.add("out of range for %s: %s", name.text, c.check.faults_text);
  }
  return b.fits() ? b.size() : 0;
}
