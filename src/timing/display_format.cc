/*
 * Holds the shared pieces for writing a timing as text: appending to a fixed buffer, printing a
 * refused value and finding the first value that is too small. Both timing checks pass an ordered
 * list to first_below, so the earliest offender is the one named, and a null name means none was
 * found.
 */
#include "timing/display_format.h"

#include <cmath>
#include <cstdarg>
#include <cstdio>

// printf-style rather than a parameter pack, so that the compiler checks
// every format against its arguments.
bool append_text(format_bytes* out, const char* format, ...) {  // NOLINT(cert-dcl50-cpp)
  const size_t room = sizeof out->data - out->size;
  va_list args;
  va_start(args, format);
  // NOLINTNEXTLINE(clang-analyzer-valist.Uninitialized): va_start above
  const int n = std::vsnprintf(reinterpret_cast<char*>(out->data) + out->size, room, format, args);
  va_end(args);
  // vsnprintf returns the length it needed without the terminator, so a result equal to room was
  // already cut short. The size stays unchanged then, which leaves the partial text uncounted.
  if (n < 0 || static_cast<size_t>(n) >= room) {
    return false;
  }
  out->size += static_cast<size_t>(n);
  return true;
}

void format_refused_value(double value, char* out, size_t size) {
  // Whole numbers are printed in full because %g keeps six digits and would show 31270001 as
  // 3.127e+07.
  if (std::isfinite(value) && value == std::floor(value)) {
    std::snprintf(out, size, "%.0f", value);
  } else {
    std::snprintf(out, size, "%g", value);
  }
}

format_refusal first_below(const named_value* values, size_t count, int64_t minimum) {
  for (size_t i = 0; i < count; ++i) {
    if (values[i].value < minimum) {
      return format_refusal{values[i].what, static_cast<double>(values[i].value)};
    }
  }
  return format_refusal{nullptr, 0};
}

format_refusal first_empty_interval(const display_timing& t) {
  const named_value values[] = {
      {"horizontal active", t.h_active},    {"horizontal front porch", t.h_front_porch},
      {"horizontal sync", t.h_sync},        {"horizontal back porch", t.h_back_porch},
      {"vertical active", t.v_active},      {"vertical front porch", t.v_front_porch},
      {"vertical sync", t.v_sync},          {"vertical back porch", t.v_back_porch},
  };
  return first_below(values, sizeof values / sizeof values[0], 1);
}

format_refusal first_negative_porch(const display_timing& t) {
  const named_value porches[] = {
      {"horizontal front porch", t.h_front_porch}, {"horizontal back porch", t.h_back_porch},
      {"vertical front porch", t.v_front_porch},   {"vertical back porch", t.v_back_porch},
  };
  // A minimum of 0 lets a zero porch pass, which first_empty_interval refuses.
  return first_below(porches, 4, 0);
}
