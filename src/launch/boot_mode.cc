/*
 * Finds the boot timing by reading each config file in turn into one buffer, cutting it into lines
 * there and parsing the values of the line that wins. A file that cannot be read or sets neither
 * key passes the search on to the next. A line whose values do not parse ends it, with found false
 * and the reason in error.
 */
#include "launch/boot_mode.h"

#include <cstdio>
#include <cstring>

#include "timing/timing_values.h"

namespace {

// The value of the line when it sets key; nullptr otherwise.
char* value_of(char* line, const char* key) {
  while (*line == ' ' || *line == '\t') {
    ++line;
  }
  const size_t n = std::strlen(key);
  // The "=" must follow the key at once, so a longer key with the same start does not match, nor
  // does a line starting with "#".
  if (std::strncmp(line, key, n) != 0 || line[n] != '=') {
    return nullptr;
  }
  char* value = line + n + 1;
  char* comment = std::strchr(value, '#');
  if (comment != nullptr) {
    *comment = '\0';
  }
  return value;
}

}  // namespace

const char* boot_timing_values(char* text) {
  const char* hdmi = nullptr;
  const char* dpi = nullptr;
  for (char* line = text; line != nullptr;) {
    char* end = std::strchr(line, '\n');
    if (end != nullptr) {
      *end = '\0';
      if (end > line && end[-1] == '\r') {
        end[-1] = '\0';
      }
    }
    char* value = value_of(line, "dpi_timings");
    if (value != nullptr) {
      dpi = value;
    } else if ((value = value_of(line, "hdmi_timings")) != nullptr) {
      hdmi = value;
    }
    line = end != nullptr ? end + 1 : nullptr;
  }
  // A later line replaces an earlier one of its key, but a dpi line wins wherever it stands, even
  // with nothing after its "=".
  return dpi != nullptr ? dpi : hdmi;
}

boot_mode read_boot_mode(const system_tree& tree) {
  static const char* const configs[] = {"/boot/firmware/config.txt", "/boot/config.txt"};
  boot_mode mode{};
  for (const char* config : configs) {
    // Static to keep 64 KiB off the stack; values points into it, so it must be parsed before the
    // next read.
    static char text[1 << 16];
    size_t length = 0;
    if (tree_read(tree, config, text, sizeof text, &length) != 0) {
      continue;
    }
    const char* values = boot_timing_values(text);
    if (values == nullptr) {
      continue;
    }
    mode.from = config;
    char why[160];
    if (!parse_timing_values(values, &mode.timing, why, sizeof why)) {
      std::snprintf(mode.error, sizeof mode.error, "%s: its boot timing: %s", config, why);
      return mode;
    }
    mode.found = true;
    return mode;
  }
  return mode;
}
