#ifndef SCANFIT_SCANFIT_INFO_FORMAT_OUTPUT_H
#define SCANFIT_SCANFIT_INFO_FORMAT_OUTPUT_H

#include "scanfit_info/options.h"
#include "timing/display_format.h"

/// Fills bytes with the format of the timing (the report is already
/// there) and writes the HDMI warnings where the format goes over HDMI,
/// and RetroArch's where its mode differs from the timing;
/// false, with the refusal said, when the format cannot carry the timing.
bool make_format(const info_format& format, const display_timing& timing, format_bytes* bytes);

#endif
