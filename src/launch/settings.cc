/*
 * Turns the text of a settings file into checked values, and writes such values back out as text.
 * parse_settings cuts the buffer into lines in place, read_line cuts a line into key and value,
 * and set_value checks the value by the rule for its key before it stores a pointer to it. Only
 * table paths are copied, so the text buffer must outlive the info_settings filled from it. The
 * first fault ends the reading and is handed up unchanged; at each level a fault whose line is 0
 * means success. format_settings goes the other way and leaves out what was not set.
 */
#include "launch/settings.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "common/bounded_text.h"
#include "common/text_chars.h"
#include "launch/byte_order_mark.h"
#include "timing/clock_model.h"
#include "timing/fit.h"
#include "timing/monitor_range.h"
#include "timing/picture_geometry.h"

namespace {


// Both a and b are passed whatever the format, so it may hold at most two %s; several one-part
// messages end in a spare %s that takes the default b.
settings_fault fault(int line, const char* format, const char* a, const char* b = "") {
  settings_fault f{};
  f.line = line;
  // A reason too long for its buffer is cut, never spilled: still one line.
  if (std::snprintf(f.reason, sizeof f.reason, format, a, b) < 0) {
    f.reason[0] = '\0';
  }
  return f;
}

// "-"? digits, at most 9 of them, and from min to max: as the option
// that the setting stands for takes it.
bool is_small_whole(const char* s, bool sign, long min, long max) {
  // The sign is skipped for the digit check only; strtol below starts at s and so still sees it.
  const char* digits = s + (sign && *s == '-' ? 1 : 0);
  const size_t n = std::strlen(digits);
  // Nine digits stay below 2^31, so strtol cannot overflow even where long has 32 bits. Leading
  // zeros count: "0000000001" is refused.
  if (n == 0 || n > 9) {
    return false;
  }
  for (const char* c = digits; *c != '\0'; ++c) {
    if (!is_digit(*c)) {
      return false;
    }
  }
  const long v = std::strtol(s, nullptr, 10);
  return v >= min && v <= max;
}

// Splits the value at ":" into the table paths, "~/" made home.
settings_fault set_tables(char* value, const char* home, int line, info_settings* out) {
  // A later table line replaces the whole earlier list, since the count and the write offset both
  // start again at 0.
  out->table_count = 0;
  size_t used = 0;
  for (char* path = value;;) {
    char* colon = std::strchr(path, ':');
    if (colon != nullptr) {
      *colon = '\0';
    }
    // Reached for "a::b" and for a ":" at either end: after the last ":" of "a:" path points at
    // the terminator.
    if (*path == '\0') {
      return fault(line, "%s: an empty path", "table");
    }
    if (out->table_count == max_tables) {
      return fault(line, "%s: more than %s paths", "table", max_tables_text);
    }
    // Only a leading "~/" is replaced; "~" alone or "~name/x" is kept as written.
    const bool tilde = path[0] == '~' && path[1] == '/';
    if (tilde && (home == nullptr || home[0] != '/')) {
      return fault(line, "%s: %s: ~ needs HOME set to a full path", "table", path);
    }
    // path + 1 drops the "~" but keeps its slash: home "/home/pi" and "~/a.txt" give
    // "/home/pi/a.txt".
    const int n = std::snprintf(out->paths + used, sizeof out->paths - used, "%s%s",
                                tilde ? home : "", tilde ? path + 1 : path);
    // snprintf returns the length it needed without the terminator, so a length equal to the room
    // left was already cut.
    if (n < 0 || static_cast<size_t>(n) >= sizeof out->paths - used) {
      return fault(line, "%s: %s", "table", "the paths are too long");
    }
    // The pointer leads into out's own paths array, so a plain copy of the struct would still
    // point into the original.
    out->tables[out->table_count++] = out->paths + used;
    used += static_cast<size_t>(n) + 1;
    if (colon == nullptr) {
      return settings_fault{};
    }
    path = colon + 1;
  }
}

// Checks one setting as its option would and keeps it.
settings_fault set_value(const char* key, char* value, const char* home, int line,
                         info_settings* out) {
  if (std::strcmp(key, "monitor") == 0) {
    monitor_spec monitor{};
    char why[160];
    // The parsed monitor is dropped: the parse serves as the check, and the text itself is what is
    // kept.
    if (!parse_monitor(value, &monitor, why, sizeof why)) {
      return fault(line, "monitor: %s (%s)", why, "a name scanfit-info --list-monitors shows, or ranges");
    }
    out->monitor = value;
  } else if (std::strcmp(key, "clock") == 0) {
    clock_model clock{};
    if (!parse_clock_model(value, &clock)) {
      return fault(line, "clock: %s: legacy, pi4-hdmi or exact%s", value);
    }
    out->clock = value;
  } else if (std::strcmp(key, "super") == 0) {
    if (std::strcmp(value, "auto") != 0 && !is_small_whole(value, false, 1, max_fit_width)) {
      return fault(line, "super: %s: auto or a width of 1 to 16384 pixels%s", value);
    }
    out->super = value;
  } else if (std::strcmp(key, "v_shift") == 0) {
    if (!is_small_whole(value, true, -max_fit_width, max_fit_width)) {
      return fault(line, "v_shift: %s: a whole number of lines, -16384 to 16384%s", value);
    }
    out->v_shift = value;
  } else if (std::strcmp(key, "geometry") == 0) {
    picture_geometry g{};
    if (!parse_geometry(value, &g)) {
      return fault(line, "geometry: %s: H_SIZE:H_SHIFT:V_SHIFT, a size of 0.5 to 1.5 and two "
                   "whole numbers of pixels and lines%s", value);
    }
    out->geometry = value;
  } else if (std::strcmp(key, "fit") == 0) {
    if (std::strcmp(value, "yes") != 0 && std::strcmp(value, "no") != 0) {
      return fault(line, "fit: %s: yes or no%s", value);
    }
    out->fit = value;
  } else if (std::strcmp(key, "mode") == 0) {
    if (std::strcmp(value, "1") != 0 && std::strcmp(value, "2") != 0) {
      return fault(line, "mode: %s: 1 (save the switch script) or 2 (switch now)%s", value);
    }
    out->mode = value;
    out->mode_line = line;
  } else if (std::strcmp(key, "table") == 0) {
    return set_tables(value, home, line, out);
  } else {
    return fault(line, "unknown setting: %s (monitor, clock, super, v_shift, geometry, table, fit, mode)%s",
                 key);
  }
  return settings_fault{};
}

// One line without its end: blank, a comment, or a setting.
settings_fault read_line(char* p, int line, const char* home, info_settings* out) {
  // A comment starts at the line's start or after a blank.
  for (char* c = p; *c != '\0'; ++c) {
    // c[-1] is read only when c is past p. "a#b" keeps its "#", while a blank and "#" start a
    // comment even between quotes, as quotes are handled later.
    if (*c == '#' && (c == p || is_space_or_tab(c[-1]))) {
      *c = '\0';
      break;
    }
  }
  while (is_space_or_tab(*p)) {
    ++p;
  }
  char* end = p + std::strlen(p);
  while (end > p && is_space_or_tab(end[-1])) {
    *--end = '\0';
  }
  if (*p == '\0') {
    return settings_fault{};
  }
  // The first "=" splits the line; later ones belong to the value, as in "table = a=b".
  char* equals = std::strchr(p, '=');
  if (equals == nullptr) {
    return fault(line, "%s%s", "not a \"key = value\" line");
  }
  char* key_end = equals;
  while (key_end > p && is_space_or_tab(key_end[-1])) {
    --key_end;
  }
  *key_end = '\0';
  char* value = equals + 1;
  while (is_space_or_tab(*value)) {
    ++value;
  }
  if (*p == '\0') {
    return fault(line, "%s%s", "a value without a key");
  }
  // A value in double quotes, as RetroArch's own files write every value,
  // is the text between them.
  const size_t length = std::strlen(value);
  // The length test keeps a lone quote from counting as both the opening and the closing one. A
  // pair with nothing between becomes "no value" below.
  if (length >= 2 && value[0] == '"' && value[length - 1] == '"') {
    value[length - 1] = '\0';
    ++value;
  }
  if (*value == '\0') {
    return fault(line, "%s: no value", p);
  }
  return set_value(p, value, home, line, out);
}

}  // namespace

// out is cleared first and filled line by line, so after a fault it still holds the settings of
// the lines before it.
settings_fault parse_settings(char* text, size_t size, const char* home, info_settings* out) {
  *out = info_settings{};
  text[size] = '\0';
  char* p = text;
  // A byte-order mark, as some editors put at the start of a UTF-8 file,
  // is no part of the first key.
  p += byte_order_mark_size(text, size);
  char* const end = text + size;
  for (int line = 1; p < end; ++line) {
    char* line_end = p;
    while (line_end < end && *line_end != '\n' && *line_end != '\0') {
      ++line_end;
    }
    if (line_end < end && *line_end == '\0') {
      // The string functions in read_line would stop at the NUL and silently pass over the rest of
      // the line.
      return fault(line, "%s%s", "a NUL byte");
    }
    // Fixed before a "\r" moves line_end back. After a last line without "\n" it is end + 1, which
    // also ends the loop.
    char* const next = line_end + 1;
    if (line_end > p && line_end[-1] == '\r') {
      --line_end;
    }
    *line_end = '\0';
    const settings_fault f = read_line(p, line, home, out);
    if (f.line != 0) {
      return f;
    }
    p = next;
  }
  return settings_fault{};
}

size_t format_settings(const info_settings& settings, char* out, size_t size) {
  // The add calls go unchecked; whether all of it fitted is asked once, at the end.
  bounded_text b(out, size);
  const char* const keys[] = {"monitor", "clock", "super", "v_shift", "geometry", "fit", "mode"};
  const char* const values[] = {settings.monitor, settings.clock,    settings.super,
                                settings.v_shift, settings.geometry, settings.fit,
                                settings.mode};
  for (size_t i = 0; i < sizeof keys / sizeof keys[0]; ++i) {
    if (values[i] != nullptr) {
      b.add("%s = %s\n", keys[i], values[i]);
    }
  }
  if (settings.table_count > 0) {
    b.add("%s", "table = ");
    for (int i = 0; i < settings.table_count; ++i) {
      b.add("%s%s", i > 0 ? ":" : "", settings.tables[i]);
    }
    b.add("%s", "\n");
  }
  return b.fits() ? b.size() : 0;
}
