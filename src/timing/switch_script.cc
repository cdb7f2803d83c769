// A switch script for any timing, scanfit's own or a fitted one: the same
// commands and pauses as the script scanfit saves, as a POSIX sh script
// that stops at the first failing command with that command's status, and
// that refuses to run where the commands would change nothing.
#include "timing/command_line.h"
#include "timing/display_format.h"

format_refusal format_switch_script(const display_timing& timing, format_bytes* out) {
  out->size = 0;
  command_text command{};
  if (!format_hdmi_timings(timing, &command)) {
    return format_refusal{"a command line", 0};
  }
  // The two framebuffer depths are two commands: under set -e a failure
  // on the left of && would not stop the script.
  const bool ok = append_text(
      out,
      "#!/bin/sh\n"
      "# Switches the display to %dx%d%s at %.6f Hz with the legacy firmware's commands.\n"
      "set -e\n"
      "if [ -e /sys/module/vc4 ]; then\n"
      "  echo \"$0: the KMS display driver is active: vcgencmd hdmi_timings, tvservice and fbset"
      " change nothing under it; use scanfit-info -f kms-dpi or -f edid instead\" >&2\n"
      "  exit 1\n"
      "fi\n"
      "%s\n"
      "tvservice -e  \"DMT 87\" > /dev/null\n"
      "sleep 0.3\n"
      "fbset -depth 8\n"
      "fbset -depth 24\n"
      "sleep 0.3\n",
      timing.h_active, timing.v_active, timing.interlaced != 0 ? "i" : "", timing.frame_rate,
      command.text);
  return ok ? format_refusal{nullptr, 0} : format_refusal{"a command line", 0};
}
