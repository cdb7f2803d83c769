/*
 * Turns a line of seventeen blank-separated numbers into a display_timing, or names the first
 * value it will not take. An optional command prefix is stepped over, then each token is checked
 * first for its spelling as a number and then for its range. A token's position, counted from 0,
 * picks its name in the message, whether decimals are allowed, its range and the field it fills.
 * The record is built only once all seventeen have passed, so a failure leaves out alone and
 * writes error instead.
 */
#include "timing/timing_values.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/text_chars.h"
#include "timing/refresh_limits.h"

namespace {

constexpr int value_count = 17;
const char* const value_names[value_count] = {
    "horizontal active",      "horizontal sync polarity", "horizontal front porch",
    "horizontal sync",        "horizontal back porch",    "vertical active",
    "vertical sync polarity", "vertical front porch",     "vertical sync",
    "vertical back porch",    "vertical sync offset a",   "vertical sync offset b",
    "pixel repetition",       "frame rate",               "interlaced",
    "pixel clock",            "aspect ratio",
};
// 0-based positions of the values that are not plain sizes.
constexpr int frame_rate_at = 13;
constexpr int clock_at = 15;


// A "-"? digits ("." digits)? figure, the point only where decimals are
// allowed; the whole token or nothing.
bool read_number(const char* begin, const char* end, bool decimals, double* value) {
  const char* p = begin;
  p += p < end && *p == '-' ? 1 : 0;
  const char* digits = p;
  while (p < end && is_digit(*p)) ++p;
  bool any = p > digits;
  if (decimals && p < end && *p == '.') {
    const char* fraction = ++p;
    while (p < end && is_digit(*p)) ++p;
    any = any || p > fraction;
  }
  // A lone "-" or "." has no digit and is refused, and so is "1e3", where the scan stops short of
  // the end. At most 39 characters go on, which leaves room in text for the closing zero.
  if (!any || p != end || end - begin >= 40) {
    return false;
  }
  char text[40];
  std::memcpy(text, begin, static_cast<size_t>(end - begin));
  text[end - begin] = '\0';
  *value = std::strtod(text, nullptr);
  return std::isfinite(*value);
}

bool refuse(char* error, size_t size, int at, const char* begin, const char* end,
            const char* why) {
  // The token runs on into the rest of the line, so its length has to bound what is printed, cut
  // to 40 characters.
  const auto length = static_cast<int>(end - begin);
  std::snprintf(error, size, "value %d (%s) \"%.*s\" %s", at + 1, value_names[at],
                length < 40 ? length : 40, begin, why);
  return false;
}

// Why a value read is not one a timing may have, or nullptr.
const char* value_fault(int at, double v) {
  switch (at) {
    case 1:
    case 6:
      return v == 0.0 || v == 1.0 ? nullptr : "is not 1 (negative) or 0 (positive)";
    case 10:
    case 11:
    case 12:
      return v == 0.0 ? nullptr : "is not 0, the only value carried";
    case frame_rate_at:
      return refresh_in_bounds(v) ? nullptr : "is outside 1-1000 Hz";
    case 14:
      return v == 0.0 || v == 1.0 ? nullptr : "is not 0 or 1";
    case clock_at:
      return v > 0.0 && v <= max_timing_clock_hz ? nullptr : "is outside 0-4294967295 Hz";
    case 16:
      return v == 1.0 ? nullptr : "is not 1, the only aspect ratio carried";
    default:
      // The bound is on the magnitude, so negative sizes, porches and syncs pass here.
      return std::fabs(v) <= max_timing_value ? nullptr : "is outside -65535 to 65535";
  }
}

const char* skip_prefix(const char* p) {
  while (is_space_tab_cr_or_lf(*p)) ++p;
  constexpr char command[] = "vcgencmd";
  constexpr char name[] = "hdmi_timings";
  const char* q = p;
  // A match means the text holds all eight characters, so the byte after them can be read, at
  // worst the closing zero.
  if (std::strncmp(q, command, sizeof command - 1) == 0 &&
      is_space_tab_cr_or_lf(q[sizeof command - 1])) {
    q += sizeof command - 1;
    while (is_space_tab_cr_or_lf(*q)) ++q;
    // The byte after the name is looked at only once the name is there:
    // a shorter text ends before it.
    if (std::strncmp(q, name, sizeof name - 1) == 0 &&
        (is_space_tab_cr_or_lf(q[sizeof name - 1]) || q[sizeof name - 1] == '\0')) {
      return q + sizeof name - 1;
    }
    // Without the name the command word is not skipped, and the caller then refuses it as the
    // first value.
    return p;
  }
  if (std::strncmp(q, name, sizeof name - 1) == 0 && q[sizeof name - 1] == '=') {
    // sizeof counts the closing zero, 13 for a name of 12 characters, and that extra one steps
    // over the "=".
    return q + sizeof name;
  }
  return p;
}

}  // namespace

bool parse_timing_values(const char* text, display_timing* out, char* error, size_t error_size) {
  double v[value_count] = {};
  int count = 0;
  const char* p = skip_prefix(text);
  for (;;) {
    while (is_space_tab_cr_or_lf(*p)) ++p;
    if (*p == '\0') {
      break;
    }
    const char* begin = p;
    while (*p != '\0' && !is_space_tab_cr_or_lf(*p)) ++p;
    // Tested before anything is stored, so an eighteenth token cannot write past the end of v.
    if (count == value_count) {
      std::snprintf(error, error_size, "more than %d values", value_count);
      return false;
    }
    const bool decimals = count == frame_rate_at || count == clock_at;
    if (!read_number(begin, p, decimals, &v[count])) {
      return refuse(error, error_size, count, begin, p,
                    decimals ? "is not a number" : "is not a whole number");
    }
    const char* fault = value_fault(count, v[count]);
    if (fault != nullptr) {
      return refuse(error, error_size, count, begin, p, fault);
    }
    ++count;
  }
  if (count != value_count) {
    std::snprintf(error, error_size, "%d values, %d are needed", count, value_count);
    return false;
  }
  display_timing t{};
  // Every whole value is within max_timing_value, checked above.
  const auto whole = [&v](int at) { return static_cast<int32_t>(v[at]); };
  t.h_active = whole(0);
  // The text has 1 for negative and the field has 1 for positive, so the value is turned over.
  t.h_sync_positive = whole(1) == 0 ? 1 : 0;
  t.h_front_porch = whole(2);
  t.h_sync = whole(3);
  t.h_back_porch = whole(4);
  t.v_active = whole(5);
  t.v_sync_positive = whole(6) == 0 ? 1 : 0;
  t.v_front_porch = whole(7);
  t.v_sync = whole(8);
  t.v_back_porch = whole(9);
  t.frame_rate = v[frame_rate_at];
  t.interlaced = whole(14);
  t.pixel_clock = v[clock_at];
  t.h_total = t.h_active + t.h_front_porch + t.h_sync + t.h_back_porch;
  t.v_total = t.v_active + t.v_front_porch + t.v_sync + t.v_back_porch;
  *out = t;
  return true;
}
