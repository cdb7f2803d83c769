// The legacy firmware reads a timing at boot from config.txt, as the same
// seventeen values the timing command line carries.
#include <cstring>

#include "timing/command_line.h"
#include "timing/display_format.h"

namespace {

constexpr char command_prefix[] = "vcgencmd hdmi_timings ";

// The seventeen values exactly as the command line has them.
const char* timing_values(const display_timing& timing, command_text* command) {
  if (!format_hdmi_timings(timing, command)) {
    return nullptr;
  }
  return command->text + (sizeof command_prefix - 1);
}

format_refusal too_long() { return format_refusal{"a command line", 0}; }

}  // namespace

format_refusal format_config_hdmi(const display_timing& timing, format_bytes* out) {
  out->size = 0;
  command_text command{};
  const char* values = timing_values(timing, &command);
  if (values == nullptr ||
      !append_text(out, "hdmi_group=2\nhdmi_mode=87\nhdmi_timings=%s\n", values)) {
    return too_long();
  }
  return format_refusal{nullptr, 0};
}

format_refusal format_config_dpi(const display_timing& timing, format_bytes* out) {
  out->size = 0;
  command_text command{};
  const char* values = timing_values(timing, &command);
  if (values == nullptr ||
      !append_text(out,
                   "# Also add your board's own dtoverlay= line and its dpi_output_format=\n"
                   "enable_dpi_lcd=1\n"
                   "display_default_lcd=1\n"
                   "dpi_group=2\n"
                   "dpi_mode=87\n"
                   "dpi_timings=%s\n",
                   values)) {
    return too_long();
  }
  return format_refusal{nullptr, 0};
}
