#ifndef SCANFIT_SCANFIT_INFO_HDMI_WARNINGS_H
#define SCANFIT_SCANFIT_INFO_HDMI_WARNINGS_H

#include <cstddef>

#include "timing/display_timing.h"

/// The warnings for a timing sent over HDMI (the EDID and the modeline):
/// a clock below HDMI's minimum, and odd horizontal values. One
/// "scanfit-info: warning: ..." line each; returns the length written.
size_t format_hdmi_warnings(const display_timing& timing, char* out, size_t size);

#endif
