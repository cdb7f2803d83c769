// The settings file is edited as text, line by line, so that what the user
// wrote stays: only the lines that decide the geometry change.
#include "scanfit_calibrate/settings_update.h"

#include <cstring>

#include "common/bounded_text.h"

namespace {

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// Whether the line [p, end) sets key: blanks, the key, blanks, "=".
bool sets(const char* p, const char* end, const char* key) {
  while (p < end && is_blank(*p)) ++p;
  const size_t n = std::strlen(key);
  if (static_cast<size_t>(end - p) < n || std::memcmp(p, key, n) != 0) {
    return false;
  }
  p += n;
  while (p < end && is_blank(*p)) ++p;
  return p < end && *p == '=';
}

// The start of the last line of text that sets key, or nullptr.
const char* last_setting(const char* text, size_t size, const char* key) {
  const char* found = nullptr;
  const char* end = text + size;
  for (const char* p = text; p < end;) {
    const char* next = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
    const char* line_end = next != nullptr ? next : end;
    if (sets(p, line_end, key)) {
      found = p;
    }
    p = next != nullptr ? next + 1 : end;
  }
  return found;
}

// The end of the line's text: before its "\n" or "\r\n".
const char* line_text_end(const char* p, const char* end) {
  const char* next = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
  if (next == nullptr) {
    return end;
  }
  return next > p && next[-1] == '\r' ? next - 1 : next;
}

}  // namespace

size_t settings_with_geometry(const char* text, size_t size, const picture_geometry& g,
                              char* out, size_t room) {
  char value[64];
  if (format_geometry(g, value, sizeof value) == 0) {
    return 0;
  }
  const char* geometry_line = last_setting(text, size, "geometry");
  const char* v_shift_line = last_setting(text, size, "v_shift");
  const char* end = text + size;
  bounded_text b(out, room);
  for (const char* p = text; p < end;) {
    const char* stop = line_text_end(p, end);
    if (p == geometry_line) {
      b.add("geometry = %s", value);
    } else if (p == v_shift_line) {
      b.add("v_shift = %d", g.v_shift);
    } else {
      b.add("%.*s", static_cast<int>(stop - p), p);
    }
    // The line's own end, as it was.
    const char* next = static_cast<const char*>(std::memchr(stop, '\n', static_cast<size_t>(end - stop)));
    const char* after = next != nullptr ? next + 1 : end;
    b.add("%.*s", static_cast<int>(after - stop), stop);
    p = after;
  }
  if (geometry_line == nullptr) {
    b.add("%sgeometry = %s\n", size > 0 && text[size - 1] != '\n' ? "\n" : "", value);
  }
  return b.fits() ? b.size() : 0;
}
