#include "timing/monitor_range.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_chars.h"
#include "timing/refresh_limits.h"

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
  while (begin < end && is_space_or_tab(*begin)) ++begin;
  while (end > begin && is_space_or_tab(end[-1])) --end;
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
  for (int i = 0; i < monitor_preset_count; ++i) {
    if (std::strcmp(monitor_presets[i].name, name) == 0) {
      return &monitor_presets[i];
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
  if (!parse_full(find_preset("generic_15")->ranges, m, error, error_size)) {
    return false;
  }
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

// Ranges separated by ";", each read into tube, named after the whole text.
bool parse_ranges(const char* text, const char* name, monitor_spec* tube, char* error,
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
    while (first < last && is_space_or_tab(*first)) ++first;
    while (last > first && is_space_or_tab(last[-1])) --last;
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
      tube->ranges[index] = m;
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
    tube->range_count = index + 1;
    if (*end == '\0') {
      return true;
    }
    begin = end + 1;
  }
}

}  // namespace

bool parse_monitor(const char* text, monitor_spec* out, char* error, size_t error_size) {
  monitor_spec tube{};
  tube.name = text;
  const monitor_preset* preset = find_preset(text);
  const char* ranges = text;
  if (preset != nullptr) {
    tube.name = preset->name;
    ranges = preset->ranges;
  }
  // A preset is read by the same rules as ranges given by hand, so a
  // preset that broke them would be refused, not used.
  if (!parse_ranges(ranges, tube.name, &tube, error, error_size)) {
    return false;
  }
  *out = tube;
  return true;
}
