/*
 * Lists the preset monitors as text in the caller's buffer, cutting each one's ranges at the
 * semicolons without copying them.
 */
#include "scanfit_info/monitor_list.h"

#include <cstring>

#include "common/bounded_text.h"
#include "timing/monitor_range.h"

size_t format_monitor_list(char* out, size_t size) {
  bounded_text b(out, size);
  for (int i = 0; i < monitor_preset_count; ++i) {
    const monitor_preset& p = monitor_presets[i];
    b.add("%s: %s\n", p.name, p.about);
    for (const char* range = p.ranges;;) {
      const char* end = std::strchr(range, ';');
      const size_t length = end != nullptr ? static_cast<size_t>(end - range) : std::strlen(range);
      // The range ends at a semicolon or the terminator, so its length is passed as the precision.
      b.add("  %.*s\n", static_cast<int>(length), range);
      if (end == nullptr) {
        break;
      }
      range = end + 1;
    }
  }
  return b.fits() ? b.size() : 0;
}
