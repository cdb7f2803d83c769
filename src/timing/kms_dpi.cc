// The vc4-kms-dpi-generic overlay: the same timing for a GPIO video board
// under KMS, read once at boot. Its parameters are unsigned 32-bit cells,
// and the driver needs every porch and sync to be a real interval.
#include <cinttypes>
#include <cstdint>

#include "timing/display_format.h"

format_refusal format_kms_dpi(const display_timing& t, format_bytes* out) {
  out->size = 0;
  const format_refusal refused = first_empty_interval(t);
  if (refused.what != nullptr) {
    return refused;
  }
  // Every clock is a whole number of hertz: the snapped ones are, and a
  // single-precision value above 16,777,216 has no fraction.
  const double clock = t.pixel_clock;
  if (!(clock > 0.0) || clock > 4294967295.0) {
    return format_refusal{"pixel clock", clock};
  }
  const bool ok =
      append_text(out,
                  "# KMS, GPIO video board: also add your board's pin format, one of\n"
                  "# dtparam=rgb565, rgb666-padhi, bgr666, rgb888 ... (see the overlay's README)\n"
                  "dtoverlay=vc4-kms-dpi-generic\n"
                  "dtparam=hactive=%d,hfp=%d,hsync=%d,hbp=%d\n"
                  "dtparam=vactive=%d,vfp=%d,vsync=%d,vbp=%d\n"
                  "dtparam=clock-frequency=%" PRIu32 "\n",
                  t.h_active, t.h_front_porch, t.h_sync, t.h_back_porch, t.v_active,
                  t.v_front_porch, t.v_sync, t.v_back_porch, static_cast<uint32_t>(clock)) &&
      // The overlay's syncs are active high; a negative one is inverted.
      (t.h_sync_positive != 0 || t.v_sync_positive != 0 ||
       append_text(out, "dtparam=hsync-invert,vsync-invert\n")) &&
      (t.h_sync_positive == 0 || t.v_sync_positive != 0 ||
       append_text(out, "dtparam=vsync-invert\n")) &&
      (t.h_sync_positive != 0 || t.v_sync_positive == 0 ||
       append_text(out, "dtparam=hsync-invert\n")) &&
      (t.interlaced == 0 ||
       append_text(out, "# interlaced: only a Pi 5 accepts it\ndtparam=interlaced\n"));
  return ok ? format_refusal{nullptr, 0} : format_refusal{"a line", 0};
}
