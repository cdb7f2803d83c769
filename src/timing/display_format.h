#ifndef SCANFIT_TIMING_DISPLAY_FORMAT_H
#define SCANFIT_TIMING_DISPLAY_FORMAT_H

#include <cstddef>
#include <cstdint>

#include "timing/display_timing.h"

/// The exact bytes of one format of a timing: text or binary.
struct format_bytes {
  unsigned char data[1024];
  size_t size;
};

/// Why a format cannot carry a timing: the value named and what it is.
/// what is nullptr when the format carries it.
struct format_refusal {
  const char* what;
  double value;  ///< as the timing has it, never converted
};

/// A refused value as text: a whole one in full ("65171701176373266025021440"),
/// as the command line prints it, any other as %g ("0.5", "inf").
void format_refused_value(double value, char* out, size_t size);

/// A format of the timing: fills out, or says why it cannot.
using format_function = format_refusal (*)(const display_timing& timing, format_bytes* out);

/// The legacy firmware's config.txt lines for an HDMI output.
format_refusal format_config_hdmi(const display_timing& timing, format_bytes* out);

/// The legacy firmware's config.txt lines for a GPIO (DPI) video board.
format_refusal format_config_dpi(const display_timing& timing, format_bytes* out);

/// The KMS overlay for a GPIO (DPI) video board, as config.txt lines.
format_refusal format_kms_dpi(const display_timing& timing, format_bytes* out);

/// A RetroArch config fragment: its own custom timing, which its KMS
/// driver sets in fullscreen, and the refresh that timing really runs at.
format_refusal format_retroarch(const display_timing& timing, format_bytes* out);

/// An X11 modeline and the xrandr commands that add and select it.
format_refusal format_modeline(const display_timing& timing, format_bytes* out);

/// A POSIX sh script that applies the timing with the legacy firmware's
/// commands, as scanfit's saved script does, and exits 1 under KMS.
format_refusal format_switch_script(const display_timing& timing, format_bytes* out);

/// A 128-byte EDID 1.3 whose preferred timing is this one.
format_refusal format_edid(const display_timing& timing, format_bytes* out);

/// Appends a formatted text to out; false when it would not fit.
bool append_text(format_bytes* out, const char* format, ...) __attribute__((format(printf, 2, 3)));

/// One value of a timing with the name a refusal gives it.
struct named_value {
  const char* what;
  int64_t value;
};

/// The first of the values below minimum, as a refusal.
format_refusal first_below(const named_value* values, size_t count, int64_t minimum);

/// The first active size, porch or sync of the timing that is not above
/// zero, as a refusal: the boot-time formats need every one to be a real
/// interval.
format_refusal first_empty_interval(const display_timing& timing);

/// The first of the four porches below 0 (horizontal front, back, vertical
/// front, back), or none: a format that takes porches of 0.
format_refusal first_negative_porch(const display_timing& timing);

#endif
