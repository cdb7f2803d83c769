// An X11 modeline: the one form of the timing that can be switched to at
// run time under KMS, inside an X session. Each sync has the timing's
// polarity (active low unless it says positive, the usual choice for a
// CRT); vertical values are frame lines, as in the command line, also when
// interlaced.
#include <cinttypes>
#include <cstdint>
#include <cstdio>

#include "timing/display_format.h"
#include "timing/scan_rates.h"

format_refusal format_modeline(const display_timing& t, format_bytes* out) {
  out->size = 0;
  const named_value syncs[] = {{"horizontal sync", t.h_sync}, {"vertical sync", t.v_sync}};
  format_refusal refused = first_below(syncs, 2, 1);
  if (refused.what == nullptr) {
    refused = first_negative_porch(t);
  }
  if (refused.what != nullptr) {
    return refused;
  }
  const scan_rates e = rates_of(t);
  char name[64];
  std::snprintf(name, sizeof name, "%dx%d%s_%.2f", t.h_active, t.v_active,
                t.interlaced != 0 ? "i" : "", e.refresh_hz);
  char numbers[256];
  const int64_t hss = int64_t{t.h_active} + t.h_front_porch;
  const int64_t vss = int64_t{t.v_active} + t.v_front_porch;
  std::snprintf(numbers, sizeof numbers,
                "%.6f %d %" PRId64 " %" PRId64 " %d %d %" PRId64 " %" PRId64 " %d%s %cHSync %cVSync",
                t.pixel_clock / 1e6, t.h_active, hss, hss + t.h_sync, t.h_total, t.v_active, vss,
                vss + t.v_sync, t.v_total, t.interlaced != 0 ? " Interlace" : "",
                t.h_sync_positive != 0 ? '+' : '-', t.v_sync_positive != 0 ? '+' : '-');
  const bool ok = append_text(out,
                              "Modeline \"%s\" %s\n"
                              "# At run time in an X session; replace OUTPUT with a name from xrandr:\n"
                              "xrandr --newmode \"%s\" %s\n"
                              "xrandr --addmode OUTPUT \"%s\"\n"
                              "xrandr --output OUTPUT --mode \"%s\"\n",
                              name, numbers, name, numbers, name, name);
  return ok ? format_refusal{nullptr, 0} : format_refusal{"a line", 0};
}
