#include "timing/picture_geometry.h"

#include <cmath>
#include <cstdio>

#include "timing/fit_geometry.h"

namespace {

constexpr int32_t max_geometry_shift = 16384;

// A whole number with an optional sign, of at most six digits, ending at
// `end`; returns the character after it, or nullptr.
const char* read_shift(const char* p, char end, int32_t* out) {
  const bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  int32_t value = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 6) return nullptr;
    value = value * 10 + (*p - '0');
  }
  if (digits == 0 || *p != end || value > max_geometry_shift) return nullptr;
  *out = negative ? -value : value;
  return end == '\0' ? p : p + 1;
}

}  // namespace

bool parse_geometry(const char* text, picture_geometry* out) {
  // The size is read in ten-thousandths so that its value is the decimal
  // written, divided once.
  const char* p = text;
  int32_t whole = 0;
  int digits = 0;
  for (; *p >= '0' && *p <= '9'; ++p, ++digits) {
    if (digits == 2) return false;
    whole = whole * 10 + (*p - '0');
  }
  int32_t fraction = 0;
  int decimals = 0;
  if (*p == '.') {
    for (++p; *p >= '0' && *p <= '9'; ++p, ++decimals) {
      if (decimals == 4) return false;
      fraction = fraction * 10 + (*p - '0');
    }
  }
  if (digits == 0 || *p != ':') return false;
  for (int d = decimals; d < 4; ++d) fraction *= 10;
  picture_geometry g{};
  g.h_size = (whole * 10000 + fraction) / 10000.0;
  if (!(g.h_size >= min_h_size && g.h_size <= max_h_size)) return false;
  p = read_shift(p + 1, ':', &g.h_shift);
  if (p == nullptr || read_shift(p, '\0', &g.v_shift) == nullptr) return false;
  *out = g;
  return true;
}

size_t format_geometry(const picture_geometry& g, char* out, size_t size) {
  // Two decimals, or as many of the four the size has.
  char number[16];
  const long ten_thousandths = std::lround(g.h_size * 10000.0);
  if (ten_thousandths % 100 == 0) {
    std::snprintf(number, sizeof number, "%.2f", g.h_size);
  } else if (ten_thousandths % 10 == 0) {
    std::snprintf(number, sizeof number, "%.3f", g.h_size);
  } else {
    std::snprintf(number, sizeof number, "%.4f", g.h_size);
  }
  const int n = std::snprintf(out, size, "%s:%d:%d", number, g.h_shift, g.v_shift);
  return n > 0 && static_cast<size_t>(n) < size ? static_cast<size_t>(n) : 0;
}
