/*
 * Runs a format's make function and turns a refusal into an error line; warnings go to standard
 * error, apart from the formatted bytes.
 */
#include "scanfit_info/format_output.h"

#include <unistd.h>

#include "scanfit_info/hdmi_warnings.h"
#include "scanfit_info/info_output.h"
#include "scanfit_info/retroarch_warnings.h"

bool make_format(const info_format& format, const display_timing& timing, format_bytes* bytes) {
  if (format.make != nullptr) {
    const format_refusal refused = format.make(timing, bytes);
    if (refused.what != nullptr) {
      char value[400];
      format_refused_value(refused.value, value, sizeof value);
      say("scanfit-info: %s cannot carry %s (%s)\n", format.name, refused.what, value);
      return false;
    }
  }
  // One buffer serves both warnings, as each is written out before the next is formatted.
  char warnings[512];
  if (format.hdmi) {
    write_all(STDERR_FILENO, warnings, format_hdmi_warnings(timing, warnings, sizeof warnings));
  }
  // The format is recognised by its function pointer, not its name.
  if (format.make == format_retroarch) {
    write_all(STDERR_FILENO, warnings, format_retroarch_warnings(timing, warnings, sizeof warnings));
  }
  return true;
}
