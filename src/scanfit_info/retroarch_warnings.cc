/*
 * Builds the RetroArch mode for a timing and writes one warning line when that mode's frame has a
 * different number of lines; a mode that cannot be built gives no line.
 */
#include "scanfit_info/retroarch_warnings.h"

#include "common/bounded_text.h"
#include "timing/retroarch.h"

size_t format_retroarch_warnings(const display_timing& t, char* out, size_t size) {
  retroarch_mode m{};
  if (make_retroarch_mode(t, &m).what != nullptr || m.tube_v_total == t.v_total) {
    return 0;
  }
  bounded_text b(out, size);
  b.add("scanfit-info: warning: RetroArch doubles whole lines per field: the tube gets %lld "
        "lines a frame, not %d, at %.6f Hz in fields\n",
        static_cast<long long>(m.tube_v_total), t.v_total, m.refresh);
  return b.fits() ? b.size() : 0;
}
